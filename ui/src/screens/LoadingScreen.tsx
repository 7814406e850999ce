/** The same markup as the first screen written into index.html, which this render takes over. */
export function LoadingScreen() {
  return <div class="loading-screen">加载中...</div>;
}
