// The page by keyboard alone. The programs take every key, Tab among
// them, so the page's controls are out of the Tab order while the program
// has the keys. Ctrl+F10 leaves the keys to the page: its controls (the
// bar's buttons and link, the on-screen controls when shown) come into the
// Tab order, the first takes the focus, Tab and Shift+Tab move, Enter or
// Space presses, and no key reaches the program. Esc, Ctrl+F10 again or a
// press on the picture gives the keys back to the program. The bar says
// which has them. sestica.keys: { toPage, toggle() }.
"use strict";
(function () {
  const s = window.sestica;
  if (!s) return;
  const program = document.body.dataset.program;
  const stage = document.getElementById("stage");
  const hints = document.getElementById("hints");

  // The bar's word on the keys, said when it changes.
  const note = document.createElement("span");
  note.id = "keys-note";
  note.setAttribute("role", "status");
  const bar = document.getElementById("bar");
  if (bar) bar.append(note);
  const programHas = " \u00b7 Ctrl+F10: the keys to the page";
  const pageHas = " \u00b7 The keys are the page's (Tab, Enter); Esc gives them back to " + program + ".";

  // What Tab reaches while the page has the keys, in the page's order.
  const reachable = () =>
    [...document.querySelectorAll("#panel button, #panel a[href], #panel input")].filter(
      (e) => !e.disabled && e.offsetParent !== null
    );
  let given = []; // [element, its tabIndex before]

  const keys = { toPage: false, toggle: () => (keys.toPage ? toProgram() : toPage()) };
  s.keys = keys;

  function toPage() {
    if (s.status !== null) return;
    keys.toPage = true;
    given = reachable().map((e) => [e, e.tabIndex]);
    for (const [e] of given) e.tabIndex = 0;
    note.textContent = pageHas;
    if (given.length) given[0][0].focus();
  }

  function toProgram() {
    keys.toPage = false;
    const focused = document.activeElement;
    for (const [e, before] of given) e.tabIndex = before;
    given = [];
    if (focused && focused !== document.body && focused.blur) focused.blur();
    note.textContent = s.touch ? "" : programHas;
  }

  // Esc, while the page has the keys, is the page's.
  addEventListener("keydown", (e) => {
    if (keys.toPage && e.key === "Escape") {
      e.preventDefault();
      toProgram();
    }
  });
  stage.addEventListener("pointerdown", () => {
    if (keys.toPage) toProgram();
  });
  // The program's end leaves the ended layer's links and buttons to Tab.
  const ended = document.getElementById("ended");
  new MutationObserver(() => {
    if (!ended.hidden && keys.toPage) toProgram();
  }).observe(ended, { attributes: true, attributeFilter: ["hidden"] });

  if (hints && !s.touch) note.textContent = programHas;
})();
