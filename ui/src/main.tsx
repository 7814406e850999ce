import { render } from "preact";
import "../styles/theme.css";
import "../styles/focus.css";
import { AppRoot } from "./screens/AppRoot";

render(<AppRoot />, document.getElementById("root")!);
