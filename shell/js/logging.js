// The logging extension's interface, attached to the shell's global object when it exists.
(function () {
  'use strict';
  var shell = window.__ZENTROVA__;
  if (!shell || shell.log) return;

  var levels = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 };

  // The caller's place in the page's scripts, from the second frame of a stack trace.
  function location() {
    var stack = new Error().stack;
    if (typeof stack !== 'string') return undefined;
    var lines = stack.split('\n');
    return lines.length > 3 ? lines[3].trim() : undefined;
  }

  function write(level, message, options) {
    var args = { level: levels[level], message: String(message), location: location() };
    if (options && options.file !== undefined) args.file = String(options.file);
    if (options && options.line !== undefined) args.line = Number(options.line);
    if (options && options.keyValues) args.keyValues = options.keyValues;
    return shell.invoke('builtin:log/log', args);
  }

  var log = {};
  Object.keys(levels).forEach(function (level) {
    log[level] = function (message, options) { return write(level, message, options); };
  });
  // Sends the page's console output through the extension as well.
  log.attachConsole = function () {
    var original = {};
    ['log', 'debug', 'info', 'warn', 'error'].forEach(function (name) {
      original[name] = console[name];
      var level = name === 'log' ? 'info' : name;
      console[name] = function () {
        original[name].apply(console, arguments);
        write(level, Array.prototype.join.call(arguments, ' ')).catch(function () {});
      };
    });
    return function () {
      Object.keys(original).forEach(function (name) { console[name] = original[name]; });
    };
  };

  Object.defineProperty(shell, 'log', {
    value: Object.freeze(log), writable: false, configurable: false, enumerable: true
  });
})();
