// plinkfold studio: the editor, the messages, the summary and the roll of the song being
// written, compiled by the server as you type, and played in the page with the Web Audio API
// from audio the server renders through the chip model. The server's API is in server.h.
(function () {
  "use strict";

  var TOKEN = document.querySelector('meta[name="plinkfold-token"]').content;
  var COMPILE_DELAY = 90; // ms after the last keystroke: the compile is asked within 100 ms
  var DRAFT_DELAY = 300;
  var DISK_CHECK = 2000;
  var FIRST_CHUNK = 0.04; // seconds of audio in the first piece: the first sound comes soon
  var CHUNK = 0.2;
  var AHEAD = 0.6; // seconds of audio kept scheduled ahead of what is heard
  var N = RollView.NOTE;
  var NOTE_NAMES = RollView.NOTE_NAMES;
  // What a new file starts with: the smallest song, to change at will.
  var TEMPLATE = [
    "; A new song. Every command is in the language reference (the link above).",
    "",
    ".TRACK 0 tune",
    ".CHANNEL 1 melody",
    "  T120 V24 O4 L8",
    "  c d e f g a b > c",
    "",
  ].join("\n");

  function $(id) { return document.getElementById(id); }

  function api(path, body, binary) {
    var init = { method: body === undefined ? "GET" : "POST", headers: { "X-Plinkfold-Token": TOKEN } };
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    return fetch(path, init).then(function (res) {
      if (binary && res.ok) return res.arrayBuffer().then(function (b) { return { res: res, data: b }; });
      return res.text().then(function (t) {
        var data = null;
        try { data = t ? JSON.parse(t) : null; } catch (e) { data = { error: t }; }
        return { res: res, data: data };
      });
    });
  }

  function Studio() {
    var self = this;
    this.file = null; // {name, path}
    this.base = null; // version of the text on disk that the editor started from
    this.savedText = null;
    this.answer = null;
    this.track = 0;
    this.compileSeq = 0;
    this.compileTimer = 0;
    this.draftTimer = 0;
    this.playing = null;
    this.audio = null;
    this.muted = [false, false, false, false, false, false];
    this.solo = [false, false, false, false, false, false];
    this.samplesHeard = 0; // non-zero samples that reached the page's audio graph
    this.lastCompileMs = 0;
    this.noteMarks = []; // per lane: {key, mark} of the note being heard
    this.diskNotice = false;
    this.exists = true; // the file is on disk
    this.range = null; // [fromTick, toTick]: the bars played round
    this.autoIndent = null; // {line, left}: spaces of a fresh line's indent that typing takes over
    this.timing = { lastKey: 0, compileAsked: 0, drawn: 0 }; // the browser's clock, in ms

    this.cm = CodeMirror.fromTextArea($("source"), {
      mode: "mml",
      lineNumbers: true,
      gutters: ["diag", "CodeMirror-linenumbers"],
      styleActiveLine: true,
      matchBrackets: true,
      indentUnit: 2,
      tabSize: 8,
      extraKeys: {
        "Ctrl-Enter": function () { self.playFromCursor(); },
        "Enter": function (cm) { self.newLine(cm); },
      },
    });
    this.cm.on("changes", function () { self.edited(); });
    this.cm.on("beforeChange", function (cm, change) { self.typedIndent(change); });
    // Space, Esc and Ctrl-S anywhere on the page (Space not in the editor or a field).
    document.addEventListener("keydown", function (e) { self.shortcut(e); }, true);
    document.addEventListener("keyup", function (e) {
      if (e.key === " " && self.spaceTaken) { e.preventDefault(); self.spaceTaken = false; }
    }, true);
    this.cm.on("cursorActivity", function () {
      self.roll.setHighlightLine(self.cm.getCursor().line + 1);
    });

    this.roll = new RollView($("roll-scroll"), $("roll-content"), $("roll"), $("roll-cursor"), $("roll-lanes"));
    this.roll.onPick = function (tick, note) {
      if (note && note[N.LINE] > 0) {
        self.cm.setCursor({ line: note[N.LINE] - 1, ch: 0 });
        self.cm.scrollIntoView(null, 80);
      }
      self.play(tick);
    };
    this.roll.onLanes = function () { self.showChannelButtons(); };
    this.roll.onRange = function (from, to) {
      self.range = from === null ? null : [from, to];
      $("range").hidden = !self.range;
      if (self.range) {
        var starts = self.roll.bars;
        var last = RollView.barIndex(starts, to - 1);
        $("range-text").textContent = "bars " + (RollView.barIndex(starts, from) + 1) + "\u2013" + (last + 1) + " round";
        self.play(from);
      } else {
        self.replay();
      }
    };
    $("range-clear").onclick = function () { self.roll.setRange(null); self.roll.onRange(null); };
    NOTE_NAMES.forEach(function (n, i) { addOption($("inst-note"), i, n); });
    [1, 2, 3, 4, 5, 6, 7].forEach(function (o) { addOption($("inst-octave"), o, String(o)); });
    [1, 2, 4, 8, 16].forEach(function (l) { addOption($("inst-length"), l, l === 1 ? "whole" : "1/" + l); });
    $("inst-note").value = "9";
    $("inst-octave").value = "4";
    $("inst-length").value = "4";
    $("instruments").addEventListener("click", function (e) {
      var item = e.target.closest(".instrument");
      if (item) self.audition(item.dataset.kind, Number(item.dataset.index), item);
    });
    ["inst-note", "inst-octave", "inst-length"].forEach(function (id) {
      $(id).onchange = function () { $(id).blur(); };
    });
    $("roll-lanes").addEventListener("click", function (e) {
      var b = e.target.closest("button");
      if (!b) return;
      var ch = Number(b.dataset.channel) - 1;
      var list = b.className.indexOf("mute") >= 0 ? self.muted : self.solo;
      list[ch] = !list[ch];
      self.showChannelButtons();
      self.replay(); // heard at once: the audio already sent was rendered with the old mutes
    });

    $("save").onclick = function () { self.save(false); };
    $("play").onclick = function () { self.play(0); };
    $("play-cursor").onclick = function () { self.playFromCursor(); };
    $("stop").onclick = function () { self.stop(); };
    $("loop").onchange = function () { self.replay(); };
    $("track").onchange = function () {
      self.track = Number($("track").value);
      self.stop();
      self.compileNow();
    };
    $("export-wav").onclick = function () { self.exportFile("wav"); };
    $("export-vgm").onclick = function () { self.exportFile("vgm"); };
    $("zoom-in").onclick = function () { self.roll.zoom(1.25); };
    $("zoom-out").onclick = function () { self.roll.zoom(0.8); };
    window.addEventListener("focus", function () { self.checkDisk(); });
    setInterval(function () { self.checkDisk(); }, DISK_CHECK);
    this.load();
  }

  function addOption(select, value, text) {
    var o = document.createElement("option");
    o.value = String(value);
    o.textContent = text;
    select.appendChild(o);
  }

  // ---- keys ----------------------------------------------------------------------------

  // A field the musician types in, other than the editor.
  function typingField(el) {
    if (!el || el.closest(".CodeMirror")) return false;
    var tag = el.tagName;
    return tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable ||
      (tag === "INPUT" && !/^(checkbox|radio|button|submit|range)$/.test(el.type));
  }

  Studio.prototype.shortcut = function (e) {
    var inEditor = !!(e.target.closest && e.target.closest(".CodeMirror"));
    if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === "s" || e.key === "S")) {
      e.preventDefault();
      this.save(false);
    } else if (e.key === "Escape" && !typingField(e.target)) {
      if (this.playing || this.auditioning) e.preventDefault();
      this.stop();
      this.stopAudition();
    } else if (e.key === " " && !e.ctrlKey && !e.metaKey && !e.altKey && !inEditor && !typingField(e.target)) {
      e.preventDefault(); // not a click of the button that has the focus
      this.spaceTaken = true;
      if (this.playing) this.stop();
      else this.play(0);
    }
  };

  // Enter keeps the line's indent; spaces typed at the start of the new line take its place
  // instead of adding to it.
  Studio.prototype.newLine = function (cm) {
    cm.execCommand("newlineAndIndent");
    var c = cm.getCursor();
    this.autoIndent = c.ch > 0 ? { line: c.line, left: c.ch } : null;
  };

  Studio.prototype.typedIndent = function (change) {
    var a = this.autoIndent;
    if (!a || change.origin === "setValue") return;
    var line = this.cm.getLine(a.line);
    var typedSpace = change.origin === "+input" && change.text.length === 1 && change.text[0] === " " &&
      change.from.line === a.line && change.from.ch === change.to.ch;
    if (!typedSpace || line === undefined || /\S/.test(line) || change.from.ch !== line.length) {
      this.autoIndent = null;
      return;
    }
    change.cancel(); // the indent is there already
    if (--a.left === 0) this.autoIndent = null;
  };

  // ---- the file -------------------------------------------------------------------------

  Studio.prototype.draftKey = function () {
    return "plinkfold-studio:draft:" + this.file.key;
  };

  // The file on disk (/api/file), handed to `then`; one that cannot be read is told instead.
  Studio.prototype.readFile = function (then) {
    var self = this;
    api("/api/file").then(function (r) {
      if (!r.res.ok) return self.notice("error", "The file cannot be read: " + r.data.error);
      then(r.data);
    });
  };

  Studio.prototype.load = function () {
    var self = this;
    this.readFile(function (disk) {
      self.file = { name: disk.name, path: disk.path, key: disk.key };
      self.exists = disk.exists;
      document.title = disk.name + " \u2014 plinkfold studio";
      $("file-name").textContent = disk.name;
      self.setText(disk.text, disk.version);
      if (!disk.exists) {
        // A file that is not there yet: a song to start from, and where the commands are.
        if (disk.text === "") self.cm.setValue(TEMPLATE);
        self.newFileNotice();
      }
      var draft = null;
      try { draft = JSON.parse(localStorage.getItem(self.draftKey()) || "null"); } catch (e) { draft = null; }
      if (draft && draft.text !== disk.text) {
        var when = new Date(draft.time).toLocaleString();
        self.notice("draft", "Unsaved edits of " + disk.name + " from " + when + " were kept in this browser" +
          (draft.base !== disk.version ? " (the file on disk has changed since)." : "."), [
          ["Restore them", function () { self.cm.setValue(draft.text); self.clearNotice(); }],
          ["Discard them", function () { localStorage.removeItem(self.draftKey()); self.clearNotice(); }],
        ]);
      } else if (draft) {
        localStorage.removeItem(self.draftKey());
      }
    });
  };

  Studio.prototype.setText = function (text, version) {
    this.base = version;
    this.savedText = text;
    this.cm.setValue(text);
    this.cm.clearHistory();
    this.showState();
  };

  Studio.prototype.dirty = function () {
    return this.savedText !== null && this.cm.getValue() !== this.savedText;
  };

  Studio.prototype.showState = function () {
    var s = $("file-state");
    if (!this.exists) {
      s.textContent = "new file, not saved yet";
      s.className = "unsaved";
      return;
    }
    s.textContent = this.dirty() ? "unsaved" : "saved";
    s.className = this.dirty() ? "unsaved" : "saved";
  };

  Studio.prototype.newFileNotice = function () {
    var self = this;
    this.notice("new", "", [["Close", function () { self.clearNotice(); }]]);
    var span = $("notice").querySelector("span");
    span.textContent = this.file.name + " does not exist yet: it is written when you save (Ctrl-S). " +
      "Start from the song below; every command is in the ";
    var a = document.createElement("a");
    a.href = "/static/language.md?token=" + TOKEN;
    a.target = "_blank";
    a.textContent = "language reference";
    span.appendChild(a);
    span.appendChild(document.createTextNode("."));
  };

  Studio.prototype.edited = function () {
    var self = this;
    this.timing.lastKey = performance.now();
    this.showState();
    clearTimeout(this.compileTimer);
    this.compileTimer = setTimeout(function () { self.compileNow(); }, COMPILE_DELAY);
    clearTimeout(this.draftTimer);
    this.draftTimer = setTimeout(function () { self.keepDraft(); }, DRAFT_DELAY);
  };

  Studio.prototype.keepDraft = function () {
    if (!this.file) return;
    try {
      if (this.dirty())
        localStorage.setItem(this.draftKey(), JSON.stringify({ text: this.cm.getValue(), base: this.base, time: Date.now() }));
      else localStorage.removeItem(this.draftKey());
    } catch (e) { /* storage full or off: the edits stay in the editor */ }
  };

  Studio.prototype.save = function (force) {
    var self = this;
    var text = this.cm.getValue();
    $("file-state").textContent = "saving\u2026";
    api("/api/save", { text: text, base: this.base, force: force }).then(function (r) {
      if (r.res.status === 409) {
        self.showState();
        self.notice("conflict", "The file changed on disk since it was loaded or last saved. Saving now would overwrite those changes.", [
          ["Reload from disk", function () { self.reload(); }],
          ["Overwrite", function () { self.clearNotice(); self.save(true); }],
          ["Cancel", function () { self.clearNotice(); }],
        ]);
        return;
      }
      if (!r.res.ok) {
        self.showState();
        return self.notice("error", "Not saved: " + (r.data && r.data.error));
      }
      self.base = r.data.version;
      self.savedText = text;
      self.exists = true;
      self.diskNotice = false;
      self.clearNotice();
      self.keepDraft();
      self.showState();
      $("file-name").textContent = self.file.name;
    });
  };

  Studio.prototype.reload = function () {
    var self = this;
    this.readFile(function (disk) {
      self.clearNotice();
      self.diskNotice = false;
      self.setText(disk.text, disk.version);
      self.keepDraft();
    });
  };

  // Tells when the file on disk is no longer the one the editor started from.
  Studio.prototype.checkDisk = function () {
    var self = this;
    if (!this.file || this.diskNotice) return;
    api("/api/file?text=0").then(function (r) {
      if (!r.res.ok || r.data.version === self.base || self.diskNotice) return;
      self.diskNotice = true;
      self.notice("changed", "The file changed on disk" + (self.dirty() ? ", and the editor has unsaved edits." : "."), [
        ["Reload from disk", function () { self.reload(); }],
        ["Keep the editor's text", function () { self.clearNotice(); }],
      ]);
    });
  };

  Studio.prototype.notice = function (kind, text, actions) {
    var box = $("notice");
    box.hidden = false;
    box.className = kind;
    box.textContent = "";
    var span = document.createElement("span");
    span.textContent = text;
    box.appendChild(span);
    (actions || [["Close", function () { box.hidden = true; }]]).forEach(function (a) {
      var b = document.createElement("button");
      b.textContent = a[0];
      b.onclick = a[1];
      box.appendChild(b);
    });
  };

  Studio.prototype.clearNotice = function () {
    $("notice").hidden = true;
  };

  // ---- compiling ------------------------------------------------------------------------

  Studio.prototype.compileNow = function () {
    var self = this;
    clearTimeout(this.compileTimer);
    var seq = ++this.compileSeq;
    var text = this.cm.getValue();
    var started = performance.now();
    this.timing.compileAsked = started;
    $("compile-state").textContent = "compiling\u2026";
    api("/api/compile", { text: text, track: this.track }).then(function (r) {
      if (seq !== self.compileSeq) return; // a newer edit is on its way
      if (!r.res.ok) {
        $("compile-state").textContent = r.data && r.data.error ? r.data.error : "not compiled";
        return;
      }
      var answered = performance.now();
      self.lastCompileMs = answered - started;
      self.show(r.data);
      var shown = performance.now();
      // Drawn once the browser has painted the frame with the new markers and roll.
      requestAnimationFrame(function () {
        setTimeout(function () {
          if (seq !== self.compileSeq) return;
          self.timing.drawn = shown;
          self.timing.painted = performance.now();
          self.timing.seq = seq;
          self.timing.pause = started - self.timing.lastKey;
          self.timing.answer = answered - started;
          self.timing.show = shown - answered;
        }, 0);
      });
      $("compile-state").textContent = (r.data.song ? "compiled" : "no song") + " in " +
        Math.round(self.lastCompileMs) + " ms";
      if (self.playing && r.data.song && self.playing.text !== text) self.replay();
    });
  };

  Studio.prototype.show = function (answer) {
    var old = this.answer;
    this.answer = answer;
    this.track = answer.track;
    this.showDiagnostics(answer.diagnostics);
    this.showTracks(answer.tracks);
    if (answer.song) {
      this.showSummary(answer.summary);
      this.showInstruments(answer.instruments);
      this.roll.set(answer.roll, false);
      $("roll-note").textContent = "";
    } else {
      // The last song that compiled stays in view, dimmed, until the text compiles again.
      if (old && old.roll && !answer.roll) {
        answer.roll = old.roll;
        answer.summary = old.summary;
      }
      this.roll.set(answer.roll, true);
      $("roll-note").textContent = answer.roll ? "(the last text that compiled: " + answer.problem + ")" : answer.problem;
    }
  };

  Studio.prototype.showDiagnostics = function (list) {
    var cm = this.cm;
    var self = this;
    cm.operation(function () {
      (self.marked || []).forEach(function (h) {
        cm.setGutterMarker(h, "diag", null);
        cm.removeLineClass(h, "background", "line-error");
        cm.removeLineClass(h, "background", "line-warning");
      });
      self.marked = [];
      var byLine = {};
      list.forEach(function (d) {
        if (!d.line || d.file !== self.file.path || d.line > cm.lineCount()) return;
        var entry = byLine[d.line] || (byLine[d.line] = { error: false, texts: [] });
        entry.error = entry.error || d.severity === "error";
        entry.texts.push(d.text);
      });
      Object.keys(byLine).forEach(function (line) {
        var e = byLine[line];
        var marker = document.createElement("div");
        marker.className = "diag-marker " + (e.error ? "error" : "warning");
        marker.textContent = e.error ? "\u25cf" : "\u25b2";
        marker.title = e.texts.join("\n");
        var h = cm.getLineHandle(Number(line) - 1);
        cm.setGutterMarker(h, "diag", marker);
        cm.addLineClass(h, "background", e.error ? "line-error" : "line-warning");
        self.marked.push(h);
      });
    });
    var ul = $("diagnostic-list");
    ul.textContent = "";
    $("diagnostic-count").textContent = list.length ? "(" + list.length + ")" : "";
    if (!list.length) {
      var ok = document.createElement("li");
      ok.className = "none";
      ok.textContent = "No messages.";
      ul.appendChild(ok);
    }
    list.forEach(function (d) {
      var li = document.createElement("li");
      li.className = d.severity;
      var where = document.createElement("span");
      where.className = "where";
      var here = d.line && d.file === self.file.path;
      where.textContent = d.line ? (here ? "line " + d.line : d.file + ":" + d.line) : "";
      li.appendChild(where);
      var text = document.createElement("span");
      text.className = "text";
      text.textContent = d.text + (d.name ? " [-W" + d.name + "]" : "");
      li.appendChild(text);
      if (here) {
        li.dataset.line = d.line;
        li.classList.add("jump");
        li.onclick = function () {
          cm.focus();
          cm.setCursor({ line: d.line - 1, ch: Math.max(0, d.column - 1) });
          cm.scrollIntoView(null, 100);
        };
      }
      ul.appendChild(li);
    });
  };

  Studio.prototype.showTracks = function (tracks) {
    var select = $("track");
    var key = tracks.map(function (t) { return t.index + t.name + t.subTrack; }).join();
    if (select.dataset.key !== key) {
      select.dataset.key = key;
      select.textContent = "";
      tracks.forEach(function (t) {
        var o = document.createElement("option");
        o.value = t.index;
        o.textContent = t.index + " " + t.name + (t.subTrack ? " (sub-track)" : "");
        select.appendChild(o);
      });
    }
    select.value = String(this.track);
  };

  function seconds(s) { return s.toFixed(2) + " s"; }
  // Ticks from the start as whole bars and the ticks past them, in bars beginning at `starts`.
  function bars(ticks, starts) {
    var b = RollView.barIndex(starts, ticks), rest = ticks - starts[b];
    if (b === starts.length - 1 && starts.length > 1 && rest >= starts[b] - starts[b - 1]) {
      // past the roll's last bar: bars as long as the last one
      var len = starts[b] - starts[b - 1];
      b += Math.floor(rest / len);
      rest %= len;
    }
    return b + (rest ? " bars + " + rest : " bars");
  }

  Studio.prototype.showSummary = function (s) {
    var box = $("summary");
    box.textContent = "";
    if (!s) return;
    var bar = RollView.barStarts(this.answer.roll || { endTick: 192, barTicks: 192 });
    if (!bar.length) bar = [0];
    var head = document.createElement("div");
    head.className = "tempo";
    var tempos = s.tempos.map(function (t) { return RollView.bpmText(t.bpm); });
    head.textContent = (s.tempo ? "T" + s.tempo + ": " : "no song tempo: ") +
      (tempos.length ? tempos.join(" \u2192 ") : s.bpm.toFixed(1)) + " beats a minute, " +
      s.ticksPerSecond.toFixed(1) + " ticks a second";
    box.appendChild(head);
    var table = document.createElement("table");
    var rows = [["ch", "name", "length", "loops from", "loop length"]];
    s.channels.forEach(function (c) {
      rows.push([
        String(c.channel), c.name,
        c.endTick !== null ? bars(c.endTick, bar) + " (" + seconds(c.endSeconds) + ")" : (c.loopStart !== null ? "\u221e" : "still playing"),
        c.loopStart !== null ? bars(c.loopStart, bar) + " (" + seconds(c.loopSeconds) + ")" : "\u2014",
        c.loopStart !== null ? bars(c.loopLength, bar) + " (" + seconds(c.loopLengthSeconds) + ")" : "\u2014",
      ]);
    });
    rows.forEach(function (r, i) {
      var tr = document.createElement("tr");
      r.forEach(function (cell) {
        var td = document.createElement(i === 0 ? "th" : "td");
        td.textContent = cell;
        tr.appendChild(td);
      });
      table.appendChild(tr);
    });
    box.appendChild(table);
    var foot = document.createElement("div");
    foot.className = "track-loop";
    foot.textContent = s.loopTick !== null
      ? "The whole track repeats from " + (s.loopTick === 0 ? "its start" : bars(s.loopTick, bar) + " (" + seconds(s.loopSeconds) + ")") + " every " +
        bars(s.loopTicks, bar) + "."
      : s.stopped ? "A fade-out stops the song at " + seconds(s.endSeconds) + "."
      : "The track ends at " + seconds(s.endSeconds) + ".";
    box.appendChild(foot);
  };

  // ---- playing --------------------------------------------------------------------------

  Studio.prototype.mutedMask = function () {
    var anySolo = this.solo.some(function (s) { return s; });
    var mask = 0;
    for (var i = 0; i < 6; i++) {
      if (anySolo ? !this.solo[i] : this.muted[i]) mask |= 1 << i;
    }
    return mask;
  };

  Studio.prototype.showChannelButtons = function () {
    var self = this;
    var mask = this.mutedMask();
    document.querySelectorAll("#roll-lanes .lane").forEach(function (lane) {
      var ch = Number(lane.dataset.channel) - 1;
      lane.querySelector(".mute").classList.toggle("on", self.muted[ch]);
      lane.querySelector(".solo").classList.toggle("on", self.solo[ch]);
      lane.classList.toggle("silent", (mask >> ch & 1) === 1);
    });
    this.roll.setSilent(mask);
  };

  // The page's audio graph, made on first use, and woken where the browser has suspended it.
  Studio.prototype.audioGraph = function () {
    if (!this.audio) {
      var ctx = new (window.AudioContext || window.webkitAudioContext)({ latencyHint: "interactive" });
      var gain = ctx.createGain();
      var analyser = ctx.createAnalyser();
      analyser.fftSize = 2048;
      gain.connect(analyser);
      analyser.connect(ctx.destination);
      this.audio = { ctx: ctx, gain: gain, analyser: analyser, buf: new Float32Array(analyser.fftSize) };
      this.meter();
    }
    if (this.audio.ctx.state === "suspended") this.audio.ctx.resume();
    return this.audio;
  };

  // The level meter, and the count of samples heard, from what reaches the audio graph.
  Studio.prototype.meter = function () {
    var self = this;
    var a = this.audio;
    a.analyser.getFloatTimeDomainData(a.buf);
    var peak = 0, heard = 0;
    for (var i = 0; i < a.buf.length; i++) {
      var v = Math.abs(a.buf[i]);
      if (v > peak) peak = v;
      if (v > 1e-6) heard++;
    }
    if (this.playing) this.samplesHeard += heard;
    if (this.auditioning) this.auditionSamples = (this.auditionSamples || 0) + heard;
    $("meter-level").style.width = Math.min(100, Math.round(peak * 300)) + "%";
    this.follow();
    requestAnimationFrame(function () { self.meter(); });
  };

  Studio.prototype.playFromCursor = function () {
    var roll = this.answer && this.answer.roll;
    if (!roll) return;
    // The first note written on the cursor's line, or on the nearest line below it.
    var line = this.cm.getCursor().line + 1;
    var best = null;
    roll.channels.forEach(function (c) {
      c.notes.forEach(function (n) {
        var l = n[N.LINE];
        if (l < line || n[N.NOTE] < 0 && l !== line) return;
        if (!best || l < best.line || (l === best.line && n[N.TICK] < best.tick)) best = { line: l, tick: n[N.TICK] };
      });
    });
    var starts = RollView.barStarts(roll);
    var tick = best ? starts[RollView.barIndex(starts, best.tick)] : 0;
    this.play(tick);
  };

  // Plays from `fromTick`; with a range of bars picked, round those bars. `after`, when
  // given, is the playback this one follows on from without a gap (the range's next round).
  Studio.prototype.play = function (fromTick, after) {
    var self = this;
    if (!this.answer || !this.answer.song) {
      // Nothing to play: say why rather than do nothing.
      var why = this.answer ? this.answer.problem : "the text has not been compiled yet";
      this.notice("error", "Cannot play: " + why + ". Mend the messages on the right, then play again.");
      return;
    }
    var a = this.audioGraph();
    if (after) this.dropPlayback(after, false);
    else this.stop();
    var range = this.range;
    if (range && (fromTick < range[0] || fromTick >= range[1])) fromTick = range[0];
    var text = this.cm.getValue();
    var p = {
      id: 0, text: text, rate: a.ctx.sampleRate, sources: after ? after.sources : [], marks: after ? after.marks : [],
      at: 0, ended: false, busy: true, started: performance.now(), firstSound: 0, firstSample: 0,
      until: range ? range[1] : null,
    };
    this.playing = p;
    $("play").classList.add("on");
    api("/api/play", {
      text: text, track: this.track, fromTick: fromTick, loop: range ? false : $("loop").checked,
      rate: p.rate, frames: Math.round(p.rate * FIRST_CHUNK), muted: this.mutedMask(),
    }, true).then(function (r) {
      if (self.playing !== p) return stopOnServer(r);
      if (!r.res.ok) {
        self.stop();
        return self.notice("error", "Cannot play: " + new TextDecoder().decode(r.data));
      }
      p.id = Number(r.res.headers.get("X-Play-Id"));
      p.at = after ? Math.max(after.at, a.ctx.currentTime) : a.ctx.currentTime + 0.02;
      p.busy = false;
      self.schedule(p, r.data);
      p.firstSound = performance.now() - p.started;
      if (p.firstStart !== undefined) {
        // When the first sample leaves Web Audio for the output, on the browser's clock.
        var ts = a.ctx.getOutputTimestamp ? a.ctx.getOutputTimestamp() : null;
        p.firstSample = ts && ts.performanceTime
          ? ts.performanceTime + (p.firstStart - ts.contextTime) * 1000 - p.started
          : p.firstSound + (p.firstStart - a.ctx.currentTime) * 1000;
      }
      p.timer = setInterval(function () { self.pump(p); }, 40);
      self.pump(p);
    });
  };

  // While playing, plays again from the tick being heard: with the settings or text of now.
  Studio.prototype.replay = function () {
    if (this.playing) this.play(Math.floor(this.cursorTick() || 0));
  };

  // Interleaved stereo samples (left, right, ...) as a Web Audio buffer.
  function stereoBuffer(ctx, samples, frames, rate) {
    var buffer = ctx.createBuffer(2, frames, rate);
    var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    for (var f = 0; f < frames; f++) {
      left[f] = samples[2 * f];
      right[f] = samples[2 * f + 1];
    }
    return buffer;
  }

  // A chunk of audio (server.h): its frames, whether the playback ends with it, its marks
  // ([frame, roll tick]) and its samples, interleaved stereo.
  function readChunk(data) {
    var view = new DataView(data);
    var frames = view.getUint32(0, true), count = view.getUint32(8, true);
    var marks = [];
    for (var i = 0; i < count; i++) marks.push([view.getUint32(12 + 8 * i, true), view.getUint32(16 + 8 * i, true)]);
    return {
      frames: frames, ended: (view.getUint32(4, true) & 1) !== 0, marks: marks,
      samples: new Float32Array(data, 12 + 8 * count, frames * 2),
    };
  }

  // Plays the first `frames` of interleaved stereo `samples` at `when` (0: at once); gives
  // the source that plays them.
  Studio.prototype.sound = function (samples, frames, rate, when) {
    var a = this.audio;
    var src = a.ctx.createBufferSource();
    src.buffer = stereoBuffer(a.ctx, samples, frames, rate);
    src.connect(a.gain);
    src.start(when);
    return src;
  };

  function stopOnServer(r) {
    var id = r.res.headers.get("X-Play-Id");
    if (id) api("/api/play/stop", { id: Number(id) });
  }

  // Puts a chunk (server.h) after the audio already scheduled.
  Studio.prototype.schedule = function (p, data) {
    var a = this.audio;
    var chunk = readChunk(data);
    var start = p.at;
    var frames = chunk.frames, ended = chunk.ended;
    for (var i = 0; i < chunk.marks.length; i++) {
      var frame = chunk.marks[i][0], tick = chunk.marks[i][1];
      if (p.until !== null && tick >= p.until) {
        // the end of the bars played round: cut here, the next round follows on
        frames = frame;
        ended = true;
        break;
      }
      p.marks.push([start + frame / p.rate, tick]);
    }
    if (frames > 0) {
      var src = this.sound(chunk.samples, frames, p.rate, Math.max(start, a.ctx.currentTime));
      if (p.firstStart === undefined) p.firstStart = Math.max(start, a.ctx.currentTime);
      p.sources.push(src);
      var self = this;
      src.onended = function () {
        var i = p.sources.indexOf(src);
        if (i >= 0) p.sources.splice(i, 1);
        if (p.ended && p.sources.length === 0 && self.playing === p && p.until === null) self.stop();
      };
      p.at = Math.max(start, a.ctx.currentTime) + frames / p.rate;
    }
    if (ended) {
      p.ended = true;
      if (p.until !== null && this.range) this.play(this.range[0], p); // round again
      else if (p.until !== null && p.sources.length === 0 && this.playing === p) this.stop();
    }
  };

  // Asks for more audio while less than AHEAD seconds are scheduled.
  Studio.prototype.pump = function (p) {
    var self = this;
    if (this.playing !== p || p.busy || p.ended) return;
    if (p.at - this.audio.ctx.currentTime > AHEAD) return;
    p.busy = true;
    api("/api/play/next", { id: p.id, frames: Math.round(p.rate * CHUNK), muted: this.mutedMask() }, true).then(function (r) {
      p.busy = false;
      if (p.dropped) return api("/api/play/stop", { id: p.id }); // let go once it has answered
      if (self.playing !== p) return;
      if (!r.res.ok) return self.stop();
      self.schedule(p, r.data);
      self.pump(p);
    });
  };

  // Lets go of a playback on the server; with `silence`, of its sound too.
  Studio.prototype.dropPlayback = function (p, silence) {
    clearInterval(p.timer);
    if (silence) p.sources.forEach(function (s) { try { s.stop(); } catch (e) { /* already stopped */ } });
    // A piece asked for and not yet answered: the playback is let go once it is, so that
    // the server never gets a request for a playback it has dropped.
    if (p.busy && p.id) p.dropped = true;
    else if (p.id) api("/api/play/stop", { id: p.id });
  };

  Studio.prototype.stop = function () {
    var p = this.playing;
    if (!p) return;
    this.playing = null;
    this.dropPlayback(p, true);
    $("play").classList.remove("on");
    this.roll.setCursor(null);
    this.markPlayingNotes([]);
  };

  // The roll tick being heard now, or null.
  Studio.prototype.cursorTick = function () {
    var p = this.playing;
    if (!p || !p.marks.length) return null;
    var now = this.audio.ctx.currentTime - (this.audio.ctx.outputLatency || 0);
    while (p.marks.length > 2 && p.marks[1][0] <= now) p.marks.shift();
    var m = p.marks[0];
    if (now < m[0]) return m[1];
    var next = p.marks[1];
    if (next && next[1] > m[1] && now < next[0]) return m[1] + (next[1] - m[1]) * (now - m[0]) / (next[0] - m[0]);
    return m[1];
  };

  // The cursor in the roll and, in the editor, the note each channel plays: both from the
  // same tick, in the same frame.
  Studio.prototype.follow = function () {
    var tick = this.cursorTick();
    if (tick === null) return;
    this.roll.setCursor(tick, $("follow").checked);
    var roll = this.answer && this.answer.roll;
    if (!roll) return;
    var heard = [];
    for (var lane = 0; lane < roll.channels.length; lane++) {
      var n = this.roll.noteAt(lane, Math.floor(tick));
      heard.push(n && n[N.NOTE] >= 0 ? { channel: roll.channels[lane].channel, note: n } : null);
    }
    var lines = this.markPlayingNotes(heard);
    if ($("follow").checked && lines.length && !this.cm.hasFocus()) {
      var first = Math.min.apply(null, lines);
      var view = this.cm.getViewport();
      if (first - 1 < view.from + 1 || first - 1 > view.to - 2) this.cm.scrollIntoView({ line: first - 1, ch: 0 }, 120);
    }
  };

  // Where the note whose place is `ch` of `text` is written: the place is just past its
  // letter, so the letter is found back from there (a few characters at most), and the note
  // runs on over its accidental, length and dots.
  function noteSpan(text, ch) {
    var from = ch;
    for (var k = Math.min(ch, text.length - 1); k >= Math.max(0, ch - 3); k--) {
      if (/[a-grA-GR]/.test(text[k])) { from = k; break; }
    }
    var m = /^([a-gA-G][#+-]?|[rR])(\d*\.*)/.exec(text.slice(from));
    return [from, from + (m ? m[0].length : 1)];
  }

  // The include line that brings in `file`, or -1.
  Studio.prototype.includeLine = function (file) {
    var base = file.split("/").pop();
    var found = -1;
    this.cm.eachLine(function (h) {
      if (found >= 0) return;
      var m = /^\s*\.include\s+"([^"]+)"/i.exec(h.text);
      if (m && m[1].split("/").pop() === base) found = h.lineNo();
    });
    return found;
  };

  // Marks, in its channel's colour, where each note heard is written; a note of an included
  // file marks the include line. Gives the lines marked (from 1).
  Studio.prototype.markPlayingNotes = function (heard) {
    var cm = this.cm;
    var self = this;
    var roll = this.answer && this.answer.roll;
    var lines = [];
    cm.operation(function () {
      for (var i = 0; i < Math.max(heard.length, self.noteMarks.length); i++) {
        var h = heard[i] || null, old = self.noteMarks[i] || null;
        var key = h ? h.note[N.TICK] + ":" + h.note[N.LINE] + ":" + h.note[N.COLUMN] : "";
        if (old && old.key === key) {
          if (old.line) lines.push(old.line);
          continue;
        }
        if (old) old.mark.clear();
        self.noteMarks[i] = null;
        if (!h) continue;
        var n = h.note, from = null, to = null, line = 0;
        if (n[N.LINE] > 0 && n[N.LINE] <= cm.lineCount()) {
          line = n[N.LINE];
          var text = cm.getLine(line - 1);
          var span = noteSpan(text, Math.max(0, Math.min(n[N.COLUMN] - 1, text.length)));
          from = { line: line - 1, ch: span[0] };
          to = { line: line - 1, ch: Math.min(span[1], text.length) };
        } else if (n[N.FILE] >= 0 && roll && roll.files[n[N.FILE]]) {
          var inc = self.includeLine(roll.files[n[N.FILE]]);
          if (inc >= 0) {
            line = inc + 1;
            from = { line: inc, ch: 0 };
            to = { line: inc, ch: cm.getLine(inc).length };
          }
        }
        if (!from || to.ch <= from.ch) continue;
        var mark = cm.markText(from, to, {
          className: "note-playing ch" + h.channel,
          attributes: { "data-channel": String(h.channel) },
        });
        self.noteMarks[i] = { key: key, mark: mark, line: line };
        lines.push(line);
      }
      self.noteMarks.length = heard.length;
    });
    return lines;
  };

  // ---- instruments ---------------------------------------------------------------------

  var KEY_TICKS = 96, RELEASE_TICKS = 64, LEVEL_MAX = 0x7fff;

  // An envelope's level a tick: the key down for KEY_TICKS, then released.
  function envelopeLevels(items) {
    var levels = [], level = 0, release = null, i = 0, rate = 0, left = 0;
    function next() {
      for (; i < items.length; i++) {
        var it = items[i];
        if (it[0] === "L") level = Math.min(it[1], LEVEL_MAX);
        else if (it[0] === "R") release = it[1];
        else { rate = it[2]; left = it[1] === 0 ? -1 : it[1]; i++; return; }
      }
      rate = 0;
      left = 0;
    }
    items.forEach(function (it) { if (it[0] === "R") release = it[1]; });
    next();
    for (var t = 0; t < KEY_TICKS; t++) {
      levels.push(level);
      if (left !== 0) {
        level = Math.max(0, Math.min(LEVEL_MAX, level + rate));
        if (left > 0 && --left === 0) next();
      }
    }
    for (var r = 0; r < RELEASE_TICKS; r++) {
      if (release === null) level = 0;
      else level = Math.max(0, Math.min(LEVEL_MAX, level + release));
      levels.push(level);
    }
    return levels;
  }

  // Draws `values` (each from lo to hi) as steps on a small canvas.
  function drawSteps(canvas, values, lo, hi, colour, opts) {
    opts = opts || {};
    var w = canvas.width, h = canvas.height, g = canvas.getContext("2d");
    g.fillStyle = "#15171c";
    g.fillRect(0, 0, w, h);
    var yOf = function (v) { return h - 3 - (h - 6) * (v - lo) / Math.max(1, hi - lo); };
    if (lo < 0 && hi > 0) {
      g.fillStyle = "#2c313c";
      g.fillRect(0, Math.round(yOf(0)), w, 1);
    }
    if (opts.keyUp) {
      g.fillStyle = "#485061";
      g.fillRect(Math.round(w * opts.keyUp), 0, 1, h);
    }
    if (!values.length) return;
    var step = w / values.length;
    g.strokeStyle = colour;
    g.lineWidth = 1.5;
    g.beginPath();
    values.forEach(function (v, i) {
      var y = yOf(v);
      if (i === 0) g.moveTo(0, y);
      else g.lineTo(i * step, y);
      g.lineTo((i + 1) * step, y);
    });
    g.stroke();
  }

  Studio.prototype.showInstruments = function (inst) {
    var box = $("instruments");
    var key = JSON.stringify(inst);
    if (box.dataset.key === key) return; // unchanged: nothing redrawn
    box.dataset.key = key;
    box.textContent = "";
    if (!inst) return;
    var names = {};
    function item(kind, index, title, name, draw) {
      var el = document.createElement("button");
      el.className = "instrument " + kind;
      el.dataset.kind = kind;
      el.dataset.index = index;
      el.title = "Play " + title + " on its own";
      var label = document.createElement("span");
      label.textContent = title + (name ? " " + name : "");
      var canvas = document.createElement("canvas");
      canvas.width = 112;
      canvas.height = 34;
      el.appendChild(label);
      el.appendChild(canvas);
      box.appendChild(el);
      draw(canvas);
    }
    inst.waves.forEach(function (w) {
      item("wave", w.index, "@" + w.index, w.name, function (c) { drawSteps(c, w.steps, 0, 31, "#4cb3e6"); });
    });
    inst.envelopes.forEach(function (e) {
      item("envelope", e.index, "@E" + e.index, e.name, function (c) {
        drawSteps(c, envelopeLevels(e.items), 0, LEVEL_MAX, "#9ccc50", { keyUp: KEY_TICKS / (KEY_TICKS + RELEASE_TICKS) });
      });
    });
    function table(kind, prefix, colour) {
      return function (t) {
        var lo = Math.min.apply(null, [-1].concat(t.values)), hi = Math.max.apply(null, [1].concat(t.values));
        item(kind, t.index, prefix + t.index, t.name, function (c) { drawSteps(c, t.values, lo, hi, colour); });
      };
    }
    inst.modulations.forEach(table("modulation", "^ME", "#c287e8"));
    inst.pitches.forEach(table("pitch", "^PE", "#f2b632"));
    inst.drums.forEach(function (d) {
      names[d.slot] = d.note;
      item("drum", d.slot, "drum " + d.note, d.name, function (c) {
        // a tick a step: a tone by its pitch (a short period is high), a noise by its rate
        var values = d.steps.map(function (s) { return s[0] === "T" ? 31 * (1 - Math.log2(Math.max(1, s[1])) / 12) : s[1]; });
        drawSteps(c, values, 0, 31, "#4fd1b5");
      });
    });
    this.roll.setDrumNames(names);
  };

  Studio.prototype.stopAudition = function () {
    var s = this.auditioning;
    if (!s) return;
    this.auditioning = null;
    try { s.stop(); } catch (e) { /* already stopped */ }
  };

  // One note of an instrument alone, rendered by the server through the chip model.
  Studio.prototype.audition = function (kind, index, el) {
    var self = this;
    if (!this.answer || !this.answer.song) return;
    var a = this.audioGraph();
    this.stopAudition();
    var asked = performance.now();
    api("/api/audition", {
      text: this.cm.getValue(), kind: kind, index: index, rate: a.ctx.sampleRate,
      note: Number($("inst-note").value), octave: Number($("inst-octave").value), length: Number($("inst-length").value),
    }, true).then(function (r) {
      if (!r.res.ok) return self.notice("error", "Cannot play the instrument: " + new TextDecoder().decode(r.data));
      var chunk = readChunk(r.data);
      if (chunk.frames === 0) return;
      var src = self.sound(chunk.samples, chunk.frames, a.ctx.sampleRate, 0);
      self.auditioning = src;
      self.auditionHeard = { kind: kind, index: index, ms: performance.now() - asked, frames: chunk.frames };
      el.classList.add("on");
      src.onended = function () {
        el.classList.remove("on");
        if (self.auditioning === src) self.auditioning = null;
      };
    });
  };

  // ---- exporting ------------------------------------------------------------------------

  Studio.prototype.exportFile = function (format) {
    var self = this;
    if (!this.answer || !this.answer.song) return;
    $("compile-state").textContent = "exporting " + format.toUpperCase() + "\u2026";
    api("/api/export", { text: this.cm.getValue(), track: this.track, format: format, muted: this.mutedMask() }, true).then(function (r) {
      if (!r.res.ok) return self.notice("error", "Cannot export: " + new TextDecoder().decode(r.data));
      var name = /filename="([^"]+)"/.exec(r.res.headers.get("Content-Disposition") || "");
      var a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob([r.data]));
      a.download = name ? name[1] : "song." + format;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
      $("compile-state").textContent = "exported " + a.download;
    });
  };

  window.studio = new Studio();
})();
