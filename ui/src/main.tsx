import { startPage } from "./shell/start";
import "./styles/palette.css";
import "./styles/type.css";
import "./styles/base.css";
import "./styles/layout.css";
import "./styles/controls.css";
import "./styles/header.css";
import "./styles/list.css";
import "./styles/detail.css";
import "./styles/deletion.css";

startPage();
