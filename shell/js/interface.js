// The page-script interface: window.__ZENTROVA__, the shell's commands as promises.
(function () {
  'use strict';
  if (window.__ZENTROVA__) return;
  var internals = window.__ZENTROVA_INTERNALS__;
  if (!internals) return;

  function invoke(cmd, args) { return internals.invoke(cmd, args); }
  function builtin(group, command, args) {
    return internals.invoke('builtin:' + group + '/' + command, args);
  }
  function label(args, target) {
    var out = Object.assign({}, args || {});
    if (target !== undefined) out.label = target;
    return out;
  }

  var event = {
    // Calls handler({event, id, payload}) for every emit of the event; resolves to a function
    // that stops listening.
    listen: function (name, handler) {
      var id = internals.transformCallback(handler, false);
      return builtin('event', 'listen', { event: name, handler: id }).then(function (eventId) {
        var ev = window.__ZENTROVA_EVENT_INTERNALS__;
        if (ev) ev.registerListener(name, eventId, id);
        return function () { return event.unlisten(name, eventId); };
      }, function (error) {
        internals.unregisterCallback(id);
        throw error;
      });
    },
    once: function (name, handler) {
      var stop = null;
      var fired = false;
      return event.listen(name, function (e) {
        if (fired) return;
        fired = true;
        if (stop) stop();
        handler(e);
      }).then(function (unlisten) {
        stop = unlisten;
        if (fired) unlisten();
        return unlisten;
      });
    },
    unlisten: function (name, eventId) {
      var ev = window.__ZENTROVA_EVENT_INTERNALS__;
      if (ev) ev.unregisterListener(name, eventId);
      return builtin('event', 'unlisten', { event: name, eventId: eventId });
    },
    emit: function (name, payload) {
      return builtin('event', 'emit', {
        event: name, payload: payload === undefined ? null : payload
      });
    },
    emitTo: function (target, name, payload) {
      return builtin('event', 'emit_to', {
        target: target, event: name, payload: payload === undefined ? null : payload
      });
    }
  };

  var windowQueries = [
    'scale_factor', 'inner_position', 'outer_position', 'inner_size', 'outer_size',
    'is_fullscreen', 'is_minimized', 'is_maximized', 'is_focused', 'is_decorated',
    'is_resizable', 'is_maximizable', 'is_minimizable', 'is_closable', 'is_visible',
    'is_enabled', 'is_always_on_top', 'title', 'current_monitor', 'theme'
  ];
  var win = {
    allWindows: function () { return builtin('window', 'all_windows'); },
    primaryMonitor: function () { return builtin('window', 'primary_monitor'); },
    availableMonitors: function () { return builtin('window', 'available_monitors'); },
    monitorFromPoint: function (x, y) {
      return builtin('window', 'monitor_from_point', { x: x, y: y });
    },
    cursorPosition: function () { return builtin('window', 'cursor_position'); },
    toggleMaximize: function (target) {
      return builtin('window', 'internal_toggle_maximize', label({}, target));
    }
  };
  windowQueries.forEach(function (name) {
    var method = name.replace(/_([a-z])/g, function (_, c) { return c.toUpperCase(); });
    win[method] = function (target) { return builtin('window', name, label({}, target)); };
  });

  var webview = {
    allWebviews: function () { return builtin('webview', 'all_webviews'); },
    position: function (target) {
      return builtin('webview', 'webview_position', label({}, target));
    },
    size: function (target) { return builtin('webview', 'webview_size', label({}, target)); },
    toggleDevtools: function (target) {
      return builtin('webview', 'internal_toggle_devtools', label({}, target));
    }
  };

  var app = {
    getVersion: function () { return builtin('app', 'version'); },
    getName: function () { return builtin('app', 'name'); },
    getIdentifier: function () { return builtin('app', 'identifier'); },
    getShellVersion: function () { return builtin('app', 'shell_version'); },
    getPackagingType: function () { return builtin('app', 'packaging_type'); },
    supportsMultipleWindows: function () { return builtin('app', 'supports_multiple_windows'); }
  };

  var pathInternals = function () { return window.__ZENTROVA_PATH_INTERNALS__ || {}; };
  var path = {
    get sep() { return pathInternals().sep; },
    get delimiter() { return pathInternals().delimiter; },
    knownDirectory: function (directory, sub) {
      var args = { directory: directory };
      if (sub !== undefined) args.path = sub;
      return builtin('path', 'known_directory', args);
    },
    resolve: function () { return builtin('path', 'resolve', { paths: Array.from(arguments) }); },
    normalize: function (p) { return builtin('path', 'normalize', { path: p }); },
    join: function () { return builtin('path', 'join', { paths: Array.from(arguments) }); },
    dirname: function (p) { return builtin('path', 'dirname', { path: p }); },
    extname: function (p) { return builtin('path', 'extname', { path: p }); },
    basename: function (p, ext) {
      var args = { path: p };
      if (ext !== undefined) args.ext = ext;
      return builtin('path', 'basename', args);
    },
    isAbsolute: function (p) { return builtin('path', 'is_absolute', { path: p }); }
  };

  var atob_ = window.atob.bind(window);
  function fromBase64(text) {
    var binary = atob_(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }
  // Images are resources: each call that makes one resolves to its id, which resources.close
  // releases.
  var image = {
    new: function (rgba, width, height) {
      return builtin('image', 'new', { rgba: Array.from(rgba), width: width, height: height });
    },
    // A PNG, ICO or JPEG file's bytes (Uint8Array or ArrayBuffer).
    fromBytes: function (bytes) { return builtin('image', 'from_bytes', bytes); },
    fromPath: function (p) { return builtin('image', 'from_path', { path: p }); },
    rgba: function (rid) {
      return builtin('image', 'rgba', { rid: rid }).then(fromBase64);
    },
    size: function (rid) { return builtin('image', 'size', { rid: rid }); }
  };

  var resources = {
    close: function (rid) { return builtin('resources', 'close', { rid: rid }); }
  };

  function items(list) { return Array.isArray(list) ? list : [list]; }
  var menu = {
    // options: { kind: 'menu' | 'submenu' | 'text' | 'check' | 'separator', id, text, enabled,
    // checked, accelerator, icon, items }; resolves to { rid, id, kind }.
    create: function (options) { return builtin('menu', 'new', options || {}); },
    createDefault: function () { return builtin('menu', 'create_default'); },
    append: function (rid, item) {
      return builtin('menu', 'append', { rid: rid, items: items(item) });
    },
    prepend: function (rid, item) {
      return builtin('menu', 'prepend', { rid: rid, items: items(item) });
    },
    insert: function (rid, item, position) {
      return builtin('menu', 'insert', { rid: rid, items: items(item), position: position });
    },
    remove: function (rid, item) { return builtin('menu', 'remove', { rid: rid, item: item }); },
    removeAt: function (rid, position) {
      return builtin('menu', 'remove_at', { rid: rid, position: position });
    },
    items: function (rid) { return builtin('menu', 'items', { rid: rid }); },
    get: function (rid, id) { return builtin('menu', 'get', { rid: rid, id: id }); },
    // at: { x, y } in CSS pixels of the page, else the cursor's position.
    popup: function (rid, at, target) {
      return builtin('menu', 'popup', label({ rid: rid, at: at === undefined ? null : at }, target));
    },
    setAsAppMenu: function (rid) { return builtin('menu', 'set_as_app_menu', { rid: rid }); },
    setAsWindowMenu: function (rid, target) {
      return builtin('menu', 'set_as_window_menu', label({ rid: rid }, target));
    },
    setAsWindowsMenuForNSApp: function (rid) {
      return builtin('menu', 'set_as_macos_windows_menu', { rid: rid });
    },
    setAsHelpMenuForNSApp: function (rid) {
      return builtin('menu', 'set_as_macos_help_menu', { rid: rid });
    },
    text: function (rid) { return builtin('menu', 'text', { rid: rid }); },
    setText: function (rid, text) { return builtin('menu', 'set_text', { rid: rid, text: text }); },
    isEnabled: function (rid) { return builtin('menu', 'is_enabled', { rid: rid }); },
    setEnabled: function (rid, enabled) {
      return builtin('menu', 'set_enabled', { rid: rid, enabled: enabled });
    },
    setAccelerator: function (rid, accelerator) {
      return builtin('menu', 'set_accelerator', {
        rid: rid, accelerator: accelerator === undefined ? null : accelerator
      });
    },
    isChecked: function (rid) { return builtin('menu', 'is_checked', { rid: rid }); },
    setChecked: function (rid, checked) {
      return builtin('menu', 'set_checked', { rid: rid, checked: checked });
    },
    setIcon: function (rid, icon) {
      return builtin('menu', 'set_icon', { rid: rid, icon: icon === undefined ? null : icon });
    },
    // Calls handler(id) with the id of every item chosen; resolves to a function that stops.
    onChosen: function (handler) {
      return event.listen('zentrova://menu', function (e) { handler(e.payload); });
    }
  };

  var api = {
    invoke: invoke,
    osName: internals.osName,
    event: event,
    window: win,
    webview: webview,
    app: app,
    path: path,
    resources: resources,
    image: image,
    menu: menu
  };
  Object.defineProperty(window, '__ZENTROVA__', {
    value: api, writable: false, configurable: false, enumerable: true
  });
})();
