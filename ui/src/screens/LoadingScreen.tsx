export function LoadingScreen() {
  return (
    <div
      style={{
        height: "100vh",
        background: "var(--bg-primary)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        color: "var(--text-secondary)",
        fontSize: 16,
      }}
    >
      加载中...
    </div>
  );
}
