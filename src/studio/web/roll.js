// The piano roll on the page: the roll the server sends (answers.h) drawn on a canvas, a
// lane a channel, with the same colours and marks as `plinkfold-play --roll`. Only what is
// in view is drawn, so a roll of any length scrolls smoothly; the play cursor is an element
// over it.
(function () {
  "use strict";

  var COLOURS = ["#ef6f51", "#4cb3e6", "#9ccc50", "#c287e8", "#f2b632", "#4fd1b5"];
  var NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  var RULER = 22; // pixels of the bar numbers and tempo above the lanes
  var VOLUME = 12; // pixels of the volume line under each lane
  var PITCHES = 38; // pixels of the pitch ruler at the left of the lanes
  // Fields of a note (answers.h): [tick, length, held, note, volume, mode, tied, line,
  // column, file, fileLine, silent].
  var TICK = 0, LENGTH = 1, HELD = 2, NOTE = 3, VOL = 4, MODE = 5, TIED = 6, LINE = 7;
  var COLUMN = 8, FILE = 9, FILE_LINE = 10, SILENT = 11;

  // Beats a minute as the page writes them: whole where they are, else to a tenth.
  function bpmText(bpm) {
    return Math.abs(bpm - Math.round(bpm)) < 0.05 ? bpm.toFixed(0) : bpm.toFixed(1);
  }

  function noteName(n, mode) {
    if (n < 0) return "rest";
    var pc = ((n % 12) + 12) % 12;
    if (mode === 1) return "drum " + NOTE_NAMES[pc];
    return (mode === 2 ? "noise " : "") + NOTE_NAMES[pc] + Math.floor(n / 12);
  }

  function RollView(scroller, content, canvas, cursor, lanes) {
    this.scroller = scroller;
    this.content = content;
    this.canvas = canvas;
    this.cursor = cursor;
    this.lanes = lanes;
    this.roll = null;
    this.bars = []; // where the roll's bars begin (barStarts)
    this.stale = false;
    this.tickWidth = 0.75;
    this.fitted = false;
    this.highlightLine = 0;
    this.onPick = null; // (tick, note or null) when the roll is clicked
    this.onRange = null; // (fromTick, toTick) or (null) when bars are picked in the ruler
    this.silent = 0; // mask of the channels not heard (bit 0: channel 1)
    this.range = null; // [fromTick, toTick] of the bars played round, or null
    this.drumNames = {}; // drum slot -> what the ruler calls it
    this.drag = null;
    var self = this;
    scroller.addEventListener("scroll", function () { self.draw(); });
    window.addEventListener("resize", function () { self.layout(); });
    canvas.addEventListener("mousedown", function (e) { self.press(e); });
    canvas.addEventListener("mousemove", function (e) { self.hover(e); });
    window.addEventListener("mouseup", function (e) { self.release(e); });
    scroller.addEventListener("wheel", function (e) {
      if (!e.ctrlKey) return;
      e.preventDefault();
      self.zoom(e.deltaY < 0 ? 1.25 : 0.8, e.clientX);
    }, { passive: false });
  }

  RollView.prototype.set = function (roll, stale) {
    var first = !this.roll || !roll || this.roll.track !== roll.track;
    this.roll = roll;
    this.stale = !!stale;
    this.bars = RollView.barStarts(roll);
    if (first) this.fitted = false;
    this.layout();
  };

  RollView.prototype.laneHeight = function () {
    var n = this.roll ? Math.max(this.roll.channels.length, 1) : 1;
    var room = this.scroller.clientHeight - RULER - 16;
    return Math.max(44, Math.floor(room / n));
  };

  RollView.prototype.xOf = function (tick) { return PITCHES + tick * this.tickWidth; };

  RollView.prototype.tickAt = function (x) {
    var t = Math.floor((x - PITCHES) / this.tickWidth);
    return Math.max(0, Math.min(t, this.roll ? this.roll.endTick : 0));
  };

  RollView.prototype.layout = function () {
    if (this.roll && !this.fitted && this.scroller.clientWidth > 0) {
      // The whole roll in view when it fits at a readable size, else three-quarters of a
      // pixel a tick.
      var fit = (this.scroller.clientWidth - 24 - PITCHES) / Math.max(this.roll.endTick, 1);
      this.tickWidth = Math.max(0.2, Math.min(2, fit < 0.5 ? 0.75 : fit));
      this.fitted = true;
    }
    var width = this.roll ? this.xOf(this.roll.endTick) + 24 : 0;
    var height = RULER + this.laneHeight() * (this.roll ? this.roll.channels.length : 0) + 4;
    this.content.style.width = Math.max(width, this.scroller.clientWidth) + "px";
    this.content.style.height = height + "px";
    this.buildLanes();
    this.draw();
  };

  RollView.prototype.zoom = function (factor, clientX) {
    if (!this.roll) return;
    var rect = this.scroller.getBoundingClientRect();
    var px = (clientX === undefined ? rect.left + rect.width / 2 : clientX) - rect.left;
    var tick = (this.scroller.scrollLeft + px - PITCHES) / this.tickWidth;
    this.tickWidth = Math.max(0.05, Math.min(8, this.tickWidth * factor));
    this.fitted = true;
    this.layout();
    this.scroller.scrollLeft = PITCHES + tick * this.tickWidth - px;
  };

  // The lane headers: name, range and the mute and solo buttons (their state is the page's).
  RollView.prototype.buildLanes = function () {
    var h = this.laneHeight();
    var lanes = this.lanes;
    var channels = this.roll ? this.roll.channels : [];
    var key = channels.map(function (c) { return c.channel + c.name; }).join() + "/" + h;
    if (lanes.dataset.key === key) return;
    lanes.dataset.key = key;
    lanes.textContent = "";
    var spacer = document.createElement("div");
    spacer.style.height = RULER + "px";
    lanes.appendChild(spacer);
    channels.forEach(function (c) {
      var lane = document.createElement("div");
      lane.className = "lane";
      lane.style.height = h + "px";
      lane.style.borderLeftColor = COLOURS[(c.channel - 1) % 6];
      lane.dataset.channel = c.channel;
      var name = document.createElement("div");
      name.className = "lane-name";
      name.textContent = c.channel + " " + c.name;
      name.style.color = COLOURS[(c.channel - 1) % 6];
      lane.appendChild(name);
      var buttons = document.createElement("div");
      buttons.className = "lane-buttons";
      ["mute", "solo"].forEach(function (what) {
        var b = document.createElement("button");
        b.className = what;
        b.textContent = what === "mute" ? "M" : "S";
        b.title = (what === "mute" ? "Mute" : "Solo") + " channel " + c.channel;
        b.dataset.channel = c.channel;
        buttons.appendChild(b);
      });
      lane.appendChild(buttons);
      lanes.appendChild(lane);
    });
    if (this.onLanes) this.onLanes();
  };

  RollView.prototype.draw = function () {
    var canvas = this.canvas;
    var width = this.scroller.clientWidth;
    var height = parseFloat(this.content.style.height) || this.scroller.clientHeight;
    var ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      canvas.style.width = width + "px";
      canvas.style.height = height + "px";
    }
    var g = canvas.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.fillStyle = "#1b1e25";
    g.fillRect(0, 0, width, height);
    var roll = this.roll;
    if (!roll) return;
    var left = this.scroller.scrollLeft;
    var self = this;
    var from = this.tickAt(left), to = this.tickAt(left + width) + 1;
    g.save();
    g.translate(-left, 0);
    var dim = this.stale ? 0.45 : 1; // a roll of the last text that compiled is drawn dimmed
    g.globalAlpha = dim;
    var laneH = this.laneHeight();
    var bottom = RULER + laneH * roll.channels.length;

    // The bars played round, over the ruler and the lanes.
    var beat = roll.barTicks / 4;
    if (this.range) {
      var rx = this.xOf(this.range[0]), rw = this.xOf(this.range[1]) - rx;
      g.fillStyle = "#d9c27a";
      g.globalAlpha = 0.5;
      g.fillRect(rx, 2, rw, RULER - 6);
      g.globalAlpha = 0.07;
      g.fillRect(rx, RULER, rw, bottom - RULER);
      g.globalAlpha = dim;
    }
    // Beats, bars and their numbers; the tempo where it changes.
    g.font = "11px DejaVu Sans, sans-serif";
    var starts = this.bars;
    for (var b = Math.max(0, this.barAt(from)); b < starts.length && starts[b] <= to; b++) {
      var next = b + 1 < starts.length ? starts[b + 1] : roll.endTick + 1;
      var wide = (next - starts[b]) * this.tickWidth >= 24;
      for (var t = starts[b]; t < next && t <= roll.endTick; t += beat) {
        var x = Math.round(this.xOf(t)) + 0.5;
        var isBar = t === starts[b];
        if (!isBar && beat * this.tickWidth < 6) continue;
        g.strokeStyle = isBar ? "#485061" : "#2a2f3a";
        g.beginPath();
        g.moveTo(x, RULER - 6);
        g.lineTo(x, bottom);
        g.stroke();
        if (isBar && (wide || b % 4 === 0)) {
          g.fillStyle = "#8a93a6";
          g.fillText(String(b + 1), x + 3, RULER - 8);
        }
      }
    }
    var lastBpm = -1;
    roll.spans.forEach(function (s) {
      var bpm = s[1];
      if (bpm === 0 || s[0] > roll.endTick) return;
      if (Math.abs(bpm - lastBpm) < 0.05) return;
      lastBpm = bpm;
      g.fillStyle = "#d9c27a";
      g.fillText("\u2669 = " + bpmText(bpm), self.xOf(s[0]) + 30, RULER - 8);
    });

    roll.channels.forEach(function (c, lane) {
      // A channel not heard is drawn grey as a whole.
      var silent = (self.silent >> (c.channel - 1) & 1) === 1;
      var colour = silent ? "#5b6272" : COLOURS[(c.channel - 1) % 6];
      var at = laneRowsAt(c, lane, laneH);
      var top = at.top, rowH = at.rowH, base = at.base;
      var notesBottom = top + at.notesH;
      g.fillStyle = colour;
      g.globalAlpha = dim * 0.06;
      g.fillRect(left, top, width, laneH - 6);
      g.globalAlpha = dim;
      var notes = c.notes;
      var volY = null;
      g.strokeStyle = colour;
      for (var i = firstAt(notes, from); i < notes.length; i++) {
        var n = notes[i];
        if (n[TICK] > to) break;
        var x0 = self.xOf(n[TICK]);
        var w = Math.max(1, n[LENGTH] * self.tickWidth);
        var vy = notesBottom + VOLUME - 1 - (VOLUME - 3) * n[VOL] / 31;
        g.globalAlpha = dim * 0.8;
        g.beginPath();
        if (volY !== null) g.moveTo(x0, volY);
        else g.moveTo(x0, vy);
        g.lineTo(x0, vy);
        g.lineTo(x0 + w, vy);
        g.stroke();
        volY = vy;
        if (n[NOTE] < 0) {
          g.globalAlpha = dim;
          g.fillStyle = "#5b6272";
          g.fillRect(x0, notesBottom - 2, w, 2);
          continue;
        }
        var y = base - rowH * (n[NOTE] - c.low + 1);
        var held = Math.max(1, Math.min(n[HELD], n[LENGTH]) * self.tickWidth - (n[TIED] ? 0 : 1));
        g.globalAlpha = dim * (silent ? 0.5 : 0.35 + 0.65 * n[VOL] / 31);
        g.fillStyle = colour;
        if (n[VOL] === 0 || n[SILENT] === 1) {
          // Sounds at level 0 (its volume or its envelope): only its outline.
          g.globalAlpha = self.stale ? 0.45 : 0.9;
          g.strokeRect(x0 + 1, y - Math.max(0, 3 - rowH) / 2 + 0.5, Math.max(1, held - 1), Math.max(rowH, 3) - 1);
        } else {
          g.fillRect(x0 + (n[TIED] ? -0.5 : 0.5), y - Math.max(0, 3 - rowH) / 2, held, Math.max(rowH, 3));
        }
        if (self.highlightLine > 0 && n[LINE] === self.highlightLine) {
          g.globalAlpha = 1;
          g.strokeStyle = "#ffffff";
          g.strokeRect(x0 + 0.5, y - 1.5, held, Math.max(rowH, 1.5) + 3);
          g.strokeStyle = colour;
        }
      }
      g.globalAlpha = dim;
      // The lane's loop point (dashed) or its end, a line across the lane with its label.
      var mark = function (tick, dash, label) {
        var mx = Math.round(self.xOf(tick)) + 0.5;
        g.strokeStyle = colour;
        g.lineWidth = 2;
        g.setLineDash(dash);
        g.beginPath();
        g.moveTo(mx, top);
        g.lineTo(mx, top + laneH - 6);
        g.stroke();
        g.setLineDash([]);
        g.lineWidth = 1;
        g.fillStyle = colour;
        g.fillText(label, mx + 4, top + 11);
      };
      if (c.loopStart !== null) mark(c.loopStart, [4, 3], "loop " + c.loopLength);
      else if (c.endTick !== null && c.endTick <= roll.endTick) mark(c.endTick, [], "end");
    });
    g.restore();
    this.drawPitches(g, laneH);
  };

  // The pitch ruler, fixed at the left: note names of each lane's rows (the Cs, and the
  // lowest and highest note), or the drums a lane plays.
  RollView.prototype.drawPitches = function (g, laneH) {
    var roll = this.roll;
    var self = this;
    g.globalAlpha = 1;
    g.fillStyle = "#16181e";
    g.fillRect(0, 0, PITCHES, RULER + laneH * roll.channels.length);
    g.strokeStyle = "#2c313c";
    g.beginPath();
    g.moveTo(PITCHES - 0.5, 0);
    g.lineTo(PITCHES - 0.5, RULER + laneH * roll.channels.length);
    g.stroke();
    g.font = "9px DejaVu Sans, sans-serif";
    g.textBaseline = "middle";
    roll.channels.forEach(function (c, lane) {
      var at = laneRowsAt(c, lane, laneH);
      var rowH = at.rowH, base = at.base;
      var modes = {};
      c.notes.forEach(function (n) { if (n[NOTE] >= 0) modes[n[MODE] + ":" + n[NOTE]] = true; });
      var drums = playsDrums(c);
      var lastY = -100;
      for (var note = c.low; note <= Math.max(c.high, c.low); note++) {
        var label = null;
        if (drums) {
          if (modes["1:" + note]) label = self.drumNames[note] || NOTE_NAMES[note % 12];
        } else if (note % 12 === 0 || note === c.low || note === c.high) {
          label = noteName(note, 0);
        }
        if (!label) continue;
        var y = base - rowH * (note - c.low + 0.5);
        if (Math.abs(y - lastY) < 9) continue;
        lastY = y;
        g.fillStyle = drums ? COLOURS[(c.channel - 1) % 6] : "#8a93a6";
        g.fillText(label, 3, y, PITCHES - 6);
        g.fillStyle = "#2c313c";
        g.fillRect(PITCHES - 4, Math.round(y), 3, 1);
      }
    });
    g.textBaseline = "alphabetic";
  };

  function playsDrums(c) {
    if (c.drums === undefined) c.drums = c.notes.some(function (n) { return n[MODE] === 1 && n[NOTE] >= 0; });
    return c.drums;
  }

  // The rows of a lane: an octave at least for tones, one a drum for a lane of drums.
  function laneRows(c) {
    return playsDrums(c) ? c.high - c.low + 1 : Math.max(12, c.high - c.low + 1);
  }

  // Where the notes of lane `lane` (channel `c`) go in lanes `laneH` high: the lane's top,
  // the height of its notes, a row's height and the bottom of its lowest row.
  function laneRowsAt(c, lane, laneH) {
    var top = RULER + laneH * lane;
    var notesH = laneH - VOLUME - 6;
    var rows = laneRows(c);
    var rowH = Math.min(7, (notesH - 4) / rows);
    return { top: top, notesH: notesH, rowH: rowH, base: top + notesH - 2 - (notesH - 4 - rowH * rows) / 2 };
  }

  // The index of the first note that sounds at or after `tick`.
  function firstAt(notes, tick) {
    var lo = 0, hi = notes.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (notes[mid][TICK] + notes[mid][LENGTH] <= tick) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // The note of channel lane `lane` that plays at `tick`, or null.
  RollView.prototype.noteAt = function (lane, tick) {
    if (!this.roll || lane < 0 || lane >= this.roll.channels.length) return null;
    var notes = this.roll.channels[lane].notes;
    var i = firstAt(notes, tick);
    return i < notes.length && notes[i][TICK] <= tick ? notes[i] : null;
  };

  RollView.prototype.pointAt = function (e) {
    var rect = this.canvas.getBoundingClientRect();
    var x = e.clientX - rect.left + this.scroller.scrollLeft;
    var lane = Math.floor((e.clientY - rect.top - RULER) / this.laneHeight());
    var tick = this.tickAt(x);
    return { tick: tick, lane: lane, note: this.noteAt(lane, tick) };
  };

  // Where each bar begins: the song's own bars where it has bar lines, else bars of
  // barTicks; from 0 up to the roll's end.
  RollView.barStarts = function (roll) {
    if (!roll) return [];
    if (roll.bars && roll.bars.length) return roll.bars;
    var starts = [];
    for (var t = 0; t <= roll.endTick; t += roll.barTicks) starts.push(t);
    return starts;
  };

  // The bar (from 0) that `tick` falls in, in bars that begin at `starts`.
  RollView.barIndex = function (starts, tick) {
    var lo = 0, hi = starts.length - 1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= tick) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };

  RollView.prototype.barAt = function (tick) {
    return RollView.barIndex(this.bars, tick);
  };

  RollView.prototype.barStart = function (b) {
    return b < this.bars.length ? this.bars[b] : this.roll.endTick;
  };

  RollView.prototype.barAtPointer = function (e) {
    var rect = this.canvas.getBoundingClientRect();
    return this.barAt(this.tickAt(e.clientX - rect.left + this.scroller.scrollLeft));
  };

  // A press in the bar ruler picks bars to play round (dragged across them); one in the
  // lanes plays from there.
  RollView.prototype.press = function (e) {
    if (!this.roll || e.button !== 0) return;
    var rect = this.canvas.getBoundingClientRect();
    if (e.clientY - rect.top < RULER) {
      var b = this.barAtPointer(e);
      this.drag = { from: b, to: b };
      this.showRange();
      e.preventDefault();
      return;
    }
    if (!this.onPick) return;
    var p = this.pointAt(e);
    this.onPick(p.tick, p.note);
  };

  RollView.prototype.release = function () {
    if (!this.drag) return;
    this.drag = null;
    if (this.onRange) this.onRange(this.range ? this.range[0] : null, this.range ? this.range[1] : null);
  };

  RollView.prototype.showRange = function () {
    var d = this.drag;
    var lo = Math.min(d.from, d.to), hi = Math.max(d.from, d.to);
    var start = this.barStart(lo), end = Math.min(this.barStart(hi + 1), this.roll.endTick);
    this.range = start < end ? [start, end] : null;
    this.draw();
  };

  RollView.prototype.setRange = function (range) {
    this.range = range;
    this.draw();
  };

  RollView.prototype.setSilent = function (mask) {
    if (mask === this.silent) return;
    this.silent = mask;
    this.draw();
  };

  RollView.prototype.setDrumNames = function (names) {
    this.drumNames = names;
  };

  RollView.prototype.hover = function (e) {
    if (!this.roll) return;
    if (this.drag) {
      this.drag.to = this.barAtPointer(e);
      this.showRange();
      return;
    }
    var p = this.pointAt(e);
    var n = p.note;
    var b = this.barAt(p.tick);
    var where = "bar " + (b + 1) + ", tick " + p.tick;
    this.canvas.title = n
      ? noteName(n[NOTE], n[MODE]) + ", " + n[LENGTH] + " ticks, V" + n[VOL] +
        (n[LINE] ? ", line " + n[LINE] : "") + "\n" + where + "\nclick: play from here"
      : where + "\nclick: play from here";
  };

  RollView.prototype.setCursor = function (tick, follow) {
    if (tick === null || !this.roll) {
      this.cursor.hidden = true;
      return;
    }
    var x = this.xOf(tick);
    this.cursor.hidden = false;
    this.cursor.style.transform = "translateX(" + x + "px)";
    this.cursor.dataset.tick = tick;
    if (follow) {
      var left = this.scroller.scrollLeft, w = this.scroller.clientWidth;
      if (x < left || x > left + w - 40) this.scroller.scrollLeft = Math.max(0, x - 40);
    }
  };

  RollView.prototype.setHighlightLine = function (line) {
    if (line === this.highlightLine) return;
    this.highlightLine = line;
    this.draw();
  };

  RollView.NOTE = { TICK: TICK, LENGTH: LENGTH, HELD: HELD, NOTE: NOTE, VOL: VOL, MODE: MODE, TIED: TIED, LINE: LINE,
                    COLUMN: COLUMN, FILE: FILE, FILE_LINE: FILE_LINE, SILENT: SILENT };
  RollView.COLOURS = COLOURS;
  RollView.noteName = noteName;
  RollView.bpmText = bpmText;
  RollView.NOTE_NAMES = NOTE_NAMES;
  window.RollView = RollView;
})();
