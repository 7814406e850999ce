// A stand-in page for trying the host without the real page: it shows the loading
// text, asks the backend whether a master password exists and shows the answer.
const root = document.getElementById("root");
root.textContent = "加载中...";
const answer = await window.webkit.messageHandlers.kestrova.postMessage(
  JSON.stringify({ cmd: "check_has_master_password", args: {} }),
);
const reply = JSON.parse(answer);
root.textContent = "error" in reply ? reply.error : reply.ok ? "输入主密码解锁" : "首次使用，请设置主密码";
