// MML highlighting for CodeMirror 5: section headers, comments, notes and rests, commands
// and their numbers, flow (repeats, jumps, macro calls), label and macro lines, and the
// data lines of the instrument sections. The language reference is docs/language.md.
(function () {
  "use strict";

  var SECTION_MML = /^\.(TRACK|SUBTRACK|CHANNEL)/i;
  var SECTION_DATA = /^\.(WAVE|ENVELOPE|ADSR|MOD|PITCH|PERC)/i;

  CodeMirror.defineMode("mml", function () {
    function startState() {
      return { section: "none", line: "start" };
    }

    function copyState(s) {
      return { section: s.section, line: s.line };
    }

    // One MML command from the stream.
    function mmlToken(stream) {
      if (stream.eatSpace()) return null;
      var ch = stream.next();
      if (ch === ";") {
        stream.skipToEnd();
        return "comment";
      }
      if (/[a-g]/i.test(ch)) {
        stream.match(/^[#+-]?/);
        stream.match(/^\d*\.*/);
        return "note";
      }
      if (/r/i.test(ch)) {
        stream.match(/^\d*\.*/);
        return "rest";
      }
      if (/[tvolqp]/i.test(ch)) {
        stream.match(/^\s*[+-]?\d*(\s*,\s*[+-]?\d*)?\.*/);
        return "keyword";
      }
      if (ch === "@") {
        stream.match(/^[evmd]?\s*[+-]?\d*/i);
        return "builtin";
      }
      if (ch === "^") {
        stream.match(/^(me|md|mc|pe|pd|sc|st|tr|ta|t|fv|fr|fl|fo|d)?\s*[+-]?\d*/i);
        return "builtin";
      }
      if (ch === "[") {
        stream.match(/^\s*\d*/);
        return "bracket";
      }
      if (ch === "]" || ch === "{" || ch === "}") return "bracket";
      if (ch === "<" || ch === ">" || ch === "&" || ch === "'") return "operator";
      if (ch === "/") {
        stream.match(/^[^/;]*\/?/);
        return "link";
      }
      if (ch === "(") {
        stream.match(/^[^);]*\)?/);
        return "variable-2";
      }
      return "error";
    }

    // Numbers and command letters of instrument data (waves, envelopes, drums).
    function dataToken(stream) {
      if (stream.eatSpace()) return null;
      if (stream.peek() === ";") {
        stream.skipToEnd();
        return "comment";
      }
      if (stream.match(/^[+-]?\d+/)) return "number";
      if (stream.match(/^[A-G][#+-]?:/i)) return "def";
      if (stream.match(/^[A-Za-z]+/)) return "keyword";
      stream.next();
      return null;
    }

    return {
      startState: startState,
      copyState: copyState,
      token: function (stream, state) {
        if (stream.sol()) {
          state.line = "start";
        }
        if (state.line === "start") {
          if (stream.eatSpace()) return null;
          state.line = "body";
          if (stream.peek() === ";") {
            stream.skipToEnd();
            return "comment";
          }
          var rest = stream.string.slice(stream.pos);
          if (/^\.INCLUDE/i.test(rest)) {
            stream.match(/^\.INCLUDE/i);
            state.line = "include";
            return "header";
          }
          if (rest.charAt(0) === ".") {
            if (SECTION_MML.test(rest)) state.section = "mml";
            else if (SECTION_DATA.test(rest)) state.section = "data";
            stream.match(/^\.[A-Za-z]+/);
            state.line = "header";
            return "header";
          }
          if (state.section === "mml") {
            var code = rest.split(";")[0];
            var label = /^([^:=]*):/.exec(code);
            if (label) {
              stream.match(/^[^:]*:/);
              state.line = "ignored";
              return "tag";
            }
            var macro = /^([A-Za-z0-9_]+)=/.exec(code);
            if (macro) {
              stream.match(/^[A-Za-z0-9_]+/);
              state.line = "macro";
              return "def";
            }
          }
        }
        if (state.line === "macro") {
          stream.next(); // the '='
          state.line = "body";
          return "operator";
        }
        if (state.line === "include") {
          if (stream.match(/^\s*"[^"]*"?/)) return "string";
          stream.skipToEnd();
          return "comment";
        }
        if (state.line === "header") {
          if (stream.eatSpace()) return null;
          if (stream.peek() === ";") {
            stream.skipToEnd();
            return "comment";
          }
          if (stream.match(/^\d+/)) return "number";
          if (stream.match(/^[A-Za-z0-9_]+/)) return "def";
          stream.skipToEnd();
          return "comment";
        }
        if (state.line === "ignored") {
          stream.skipToEnd();
          return "comment";
        }
        if (state.section === "mml") return mmlToken(stream);
        if (state.section === "data") return dataToken(stream);
        stream.skipToEnd();
        return "error";
      },
      lineComment: ";",
    };
  });

  CodeMirror.defineMIME("text/x-plinkfold-mml", "mml");
})();
