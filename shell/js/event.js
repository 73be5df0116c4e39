// The event group's listener records, so that a stopped listener's callback is released at once.
(function () {
  'use strict';
  if (window.__ZENTROVA_EVENT_INTERNALS__) return;
  var internals = window.__ZENTROVA_INTERNALS__;
  var listeners = new Map();  // event name -> Map(event id -> callback id)

  function registerListener(event, eventId, callbackId) {
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(eventId, callbackId);
  }

  function unregisterListener(event, eventId) {
    var ids = listeners.get(event);
    if (!ids || !ids.has(eventId)) return;
    if (internals) internals.unregisterCallback(ids.get(eventId));
    ids.delete(eventId);
    if (ids.size === 0) listeners.delete(event);
  }

  Object.defineProperty(window, '__ZENTROVA_EVENT_INTERNALS__', {
    value: Object.freeze({
      registerListener: registerListener,
      unregisterListener: unregisterListener
    }),
    writable: false, configurable: false, enumerable: false
  });
})();
