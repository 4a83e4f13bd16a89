import { createRoot } from "react-dom/client";
import { UpdaterProvider } from "./header/UpdaterProvider";
import { PopoverApp } from "./PopoverApp";
import { isMacPlatform } from "./platform";
import "./styles/palette.css";
import "./styles/type.css";
import "./styles/base.css";
import "./styles/layout.css";
import "./styles/controls.css";
import "./styles/header.css";
import "./styles/list.css";
import "./styles/detail.css";
import "./styles/deletion.css";

if (isMacPlatform()) {
  document.documentElement.classList.add("platform-macos");
}

// No StrictMode: it would run mount effects twice, and the order and number of the start-up
// requests and subscriptions matter.
const root = document.getElementById("root");
if (root)
  createRoot(root).render(
    <UpdaterProvider>
      <PopoverApp />
    </UpdaterProvider>,
  );
