// The path group's constants for pages: the separator and the path-list delimiter of this system.
(function () {
  'use strict';
  if (window.__ZENTROVA_PATH_INTERNALS__) return;
  Object.defineProperty(window, '__ZENTROVA_PATH_INTERNALS__', {
    value: Object.freeze({
      sep: __ZENTROVA_PATH_SEPARATOR__,
      delimiter: __ZENTROVA_PATH_DELIMITER__
    }),
    writable: false, configurable: false, enumerable: false
  });
})();
