// The command channel: carries page calls to the shell and settles their promises.
// The builder fills in the three placeholders before the script is added to a page.
(function () {
  'use strict';
  if (window.__ZENTROVA_INTERNALS__) return;

  var key = __ZENTROVA_CHANNEL_KEY__;
  var osName = __ZENTROVA_OS_NAME__;
  var fetchCommand = __ZENTROVA_FETCH_COMMAND__;

  // Taken now, at document start, before any script of the page can replace them.
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var getRandomValues = crypto.getRandomValues.bind(crypto);
  var btoa_ = window.btoa.bind(window);
  var fromCharCode = String.fromCharCode;
  var isArray = Array.isArray;
  var ownProperty = Object.getOwnPropertyDescriptor;
  var nativeBase64 = Uint8Array.prototype.toBase64;
  var post = (function () {
    if (window.chrome && window.chrome.webview) {
      var webview = window.chrome.webview;
      return function (text) { webview.postMessage(text); };
    }
    // WebKitGTK: the shell's web-process module gives every document this function.
    var native = window.__ZENTROVA_POST__;
    if (typeof native === 'function') return function (text) { native(text); };
    return null;
  })();

  var callbacks = new Map();

  function newId() {
    var id = new Uint32Array(1);
    do { getRandomValues(id); } while (callbacks.has(id[0]));
    return id[0];
  }

  // Registers fn under a fresh id that the shell's answer names.
  function transformCallback(fn, once) {
    var id = newId();
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }

  function unregisterCallback(id) { callbacks.delete(id); }

  function runCallback(id, value) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(value);
  }

  // Answers too large for one message wait in the shell's data channel; the fetch brings their
  // JSON text in parts, and its own answer says whether the waiting answer was a resolve.
  var parts = new Map();

  function receivePart(id, text) {
    var list = parts.get(id);
    if (!list) parts.set(id, list = []);
    list.push(text);
  }

  function fetchAnswer(callback, error, id) {
    invoke(fetchCommand, { id: id }).then(function (ok) {
      var text = (parts.get(id) || []).join('');
      parts.delete(id);
      var value;
      try {
        value = parse(text);
      } catch (e) {
        runCallback(error, 'the answer fetched from the data channel is not JSON');
        return;
      }
      runCallback(ok ? callback : error, value);
    }, function (reason) {
      parts.delete(id);
      runCallback(error, reason);
    });
  }

  function toBase64(bytes) {
    var parts = [];
    // Chunks keep the argument list of fromCharCode short.
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa_(parts.join(''));
  }

  function base64(bytes) {
    return nativeBase64 ? nativeBase64.call(bytes) : toBase64(bytes);
  }

  // Below this many elements the number text costs next to nothing to carry.
  var byteDataMinimum = 4096;

  // The bytes of args.data when it is a long Array of integers from 0 to 255 that
  // JSON.stringify would write as such; null for anything else. Each element is read once, in
  // order. Such an array travels as base64 beside the JSON text, a third of its number text.
  function byteData(args) {
    if (args === null || typeof args !== 'object' || isArray(args) ||
        typeof args.toJSON === 'function') {
      return null;
    }
    var own = ownProperty(args, 'data');
    if (!own || !own.enumerable || !('value' in own)) return null;
    var data = own.value;
    if (!isArray(data) || typeof data.toJSON === 'function') return null;
    var length = data.length;
    if (!(length >= byteDataMinimum)) return null;
    // Grown as the elements prove to be bytes: a sparse array's length reserves nothing.
    var bytes = new Uint8Array(length < 0x10000 ? length : 0x10000);
    for (var i = 0; i < length; i++) {
      var value = data[i];
      // Holes, non-integers, and numbers out of range fail; -0 passes as 0, as stringify writes it.
      if (typeof value !== 'number' || (value & 255) !== value) return null;
      if (i === bytes.length) {
        var larger = new Uint8Array(bytes.length * 2 < length ? bytes.length * 2 : length);
        larger.set(bytes);
        bytes = larger;
      }
      bytes[i] = value;
    }
    return bytes;
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      if (!post) throw new Error('the command channel is not available in this page');
      var callback = transformCallback(function (value) {
        unregisterCallback(error);
        resolve(value);
      }, true);
      var error = transformCallback(function (value) {
        unregisterCallback(callback);
        reject(value);
      }, true);
      // Key and ids first: the shell can answer a call whose later members it cannot read.
      var message = { key: key, callback: callback, error: error, cmd: cmd };
      if (args instanceof ArrayBuffer) {
        message.bytes = toBase64(new Uint8Array(args));
      } else if (ArrayBuffer.isView(args)) {
        message.bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else {
        message.payload = args === undefined ? {} : args;
      }
      var text;
      try {
        var bytes = message.payload ? byteData(args) : null;
        if (bytes) {
          message.dataBytes = base64(bytes);
          text = stringify(message, function (name, value) {
            return this === args && name === 'data' ? undefined : value;
          });
        } else {
          text = stringify(message);
        }
      } catch (e) {
        unregisterCallback(callback);
        unregisterCallback(error);
        throw e;
      }
      post(text);
    });
  }

  Object.defineProperty(window, '__ZENTROVA_INTERNALS__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      runCallback: runCallback,
      receivePart: receivePart,
      fetchAnswer: fetchAnswer,
      osName: osName,
      fetchCommand: fetchCommand
    }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
