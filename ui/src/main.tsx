import { render } from "preact";
import "../styles/theme.css";
import "../styles/focus.css";
import { AppRoot } from "./screens/AppRoot";

const root = document.getElementById("root");
if (root === null) throw new Error("index.html has no #root element");
render(<AppRoot />, root);
