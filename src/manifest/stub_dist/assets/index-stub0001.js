// Stand-in for the interface while ui/dist has not been built.
const root = document.getElementById("root");
if (root) root.dataset.stub = "true";
