// Elements marked with data-zentrova-drag-region move the window on a single left press and
// maximize or restore it on a double press.
(function () {
  'use strict';
  var internals = window.__ZENTROVA_INTERNALS__;
  if (!internals) return;
  var attribute = 'data-zentrova-drag-region';
  function ignore() {}

  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute(attribute)) {
      return;
    }
    e.preventDefault();
    if (e.detail === 2) {
      internals.invoke('builtin:window/internal_toggle_maximize').catch(ignore);
    } else if (e.detail === 1) {
      internals.invoke('builtin:window/start_dragging').catch(ignore);
    }
  }, true);
})();
