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
  // Fields of a note: [tick, length, held, note, volume, mode, tied, line].
  var TICK = 0, LENGTH = 1, HELD = 2, NOTE = 3, VOL = 4, MODE = 5, TIED = 6, LINE = 7;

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
    this.stale = false;
    this.tickWidth = 0.75;
    this.fitted = false;
    this.highlightLine = 0;
    this.onPick = null; // (tick, note or null) when the roll is clicked
    var self = this;
    scroller.addEventListener("scroll", function () { self.draw(); });
    window.addEventListener("resize", function () { self.layout(); });
    canvas.addEventListener("click", function (e) { self.click(e); });
    canvas.addEventListener("mousemove", function (e) { self.hover(e); });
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
    if (first) this.fitted = false;
    this.layout();
  };

  RollView.prototype.laneHeight = function () {
    var n = this.roll ? Math.max(this.roll.channels.length, 1) : 1;
    var room = this.scroller.clientHeight - RULER - 16;
    return Math.max(44, Math.floor(room / n));
  };

  RollView.prototype.xOf = function (tick) { return tick * this.tickWidth; };

  RollView.prototype.tickAt = function (x) {
    var t = Math.floor(x / this.tickWidth);
    return Math.max(0, Math.min(t, this.roll ? this.roll.endTick : 0));
  };

  RollView.prototype.layout = function () {
    if (this.roll && !this.fitted && this.scroller.clientWidth > 0) {
      // The whole roll in view when it fits at a readable size, else three-quarters of a
      // pixel a tick.
      var fit = (this.scroller.clientWidth - 24) / Math.max(this.roll.endTick, 1);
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
    var tick = (this.scroller.scrollLeft + px) / this.tickWidth;
    this.tickWidth = Math.max(0.05, Math.min(8, this.tickWidth * factor));
    this.fitted = true;
    this.layout();
    this.scroller.scrollLeft = tick * this.tickWidth - px;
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
    g.globalAlpha = this.stale ? 0.45 : 1;
    var laneH = this.laneHeight();
    var bottom = RULER + laneH * roll.channels.length;

    // Beats, bars and their numbers; the tempo where it changes.
    var bar = roll.barTicks, beat = bar / 4;
    g.font = "11px DejaVu Sans, sans-serif";
    for (var t = Math.floor(from / beat) * beat; t <= Math.min(to, roll.endTick); t += beat) {
      var x = Math.round(this.xOf(t)) + 0.5;
      var isBar = t % bar === 0;
      if (!isBar && beat * this.tickWidth < 6) continue;
      g.strokeStyle = isBar ? "#485061" : "#2a2f3a";
      g.beginPath();
      g.moveTo(x, RULER - 6);
      g.lineTo(x, bottom);
      g.stroke();
      if (isBar && (bar * this.tickWidth >= 24 || (t / bar) % 4 === 0)) {
        g.fillStyle = "#8a93a6";
        g.fillText(String(t / bar + 1), x + 3, RULER - 8);
      }
    }
    var lastBpm = -1;
    roll.spans.forEach(function (s) {
      var bpm = s[1];
      if (bpm === 0 || s[0] > roll.endTick) return;
      if (Math.abs(bpm - lastBpm) < 0.05) return;
      lastBpm = bpm;
      g.fillStyle = "#d9c27a";
      g.fillText("\u2669 = " + (Math.abs(bpm - Math.round(bpm)) < 0.05 ? bpm.toFixed(0) : bpm.toFixed(1)),
                 self.xOf(s[0]) + 30, RULER - 8);
    });

    roll.channels.forEach(function (c, lane) {
      var colour = COLOURS[(c.channel - 1) % 6];
      var top = RULER + laneH * lane;
      var notesH = laneH - VOLUME - 6;
      var notesBottom = top + notesH;
      g.fillStyle = colour;
      g.globalAlpha = (self.stale ? 0.45 : 1) * 0.06;
      g.fillRect(left, top, width, laneH - 6);
      g.globalAlpha = self.stale ? 0.45 : 1;
      var rows = Math.max(12, c.high - c.low + 1);
      var rowH = Math.min(7, (notesH - 4) / rows);
      var base = notesBottom - 2 - (notesH - 4 - rowH * rows) / 2;
      var notes = c.notes;
      var volY = null;
      g.strokeStyle = colour;
      for (var i = firstAt(notes, from); i < notes.length; i++) {
        var n = notes[i];
        if (n[TICK] > to) break;
        var x0 = self.xOf(n[TICK]);
        var w = Math.max(1, n[LENGTH] * self.tickWidth);
        var vy = notesBottom + VOLUME - 1 - (VOLUME - 3) * n[VOL] / 31;
        g.globalAlpha = (self.stale ? 0.45 : 1) * 0.8;
        g.beginPath();
        if (volY !== null) g.moveTo(x0, volY);
        else g.moveTo(x0, vy);
        g.lineTo(x0, vy);
        g.lineTo(x0 + w, vy);
        g.stroke();
        volY = vy;
        if (n[NOTE] < 0) {
          g.globalAlpha = self.stale ? 0.45 : 1;
          g.fillStyle = "#5b6272";
          g.fillRect(x0, notesBottom - 2, w, 2);
          continue;
        }
        var y = base - rowH * (n[NOTE] - c.low + 1);
        var held = Math.max(1, Math.min(n[HELD], n[LENGTH]) * self.tickWidth - (n[TIED] ? 0 : 1));
        g.globalAlpha = (self.stale ? 0.45 : 1) * (0.35 + 0.65 * n[VOL] / 31);
        g.fillStyle = colour;
        g.fillRect(x0 + (n[TIED] ? -0.5 : 0.5), y - Math.max(0, 3 - rowH) / 2, held, Math.max(rowH, 3));
        if (self.highlightLine > 0 && n[LINE] === self.highlightLine) {
          g.globalAlpha = 1;
          g.strokeStyle = "#ffffff";
          g.strokeRect(x0 + 0.5, y - 1.5, held, Math.max(rowH, 1.5) + 3);
          g.strokeStyle = colour;
        }
      }
      g.globalAlpha = self.stale ? 0.45 : 1;
      if (c.loopStart !== null) {
        var lx = Math.round(self.xOf(c.loopStart)) + 0.5;
        g.strokeStyle = colour;
        g.lineWidth = 2;
        g.setLineDash([4, 3]);
        g.beginPath();
        g.moveTo(lx, top);
        g.lineTo(lx, top + laneH - 6);
        g.stroke();
        g.setLineDash([]);
        g.lineWidth = 1;
        g.fillStyle = colour;
        g.fillText("loop " + c.loopLength, lx + 4, top + 11);
      } else if (c.endTick !== null && c.endTick <= roll.endTick) {
        var ex = Math.round(self.xOf(c.endTick)) + 0.5;
        g.strokeStyle = colour;
        g.lineWidth = 2;
        g.beginPath();
        g.moveTo(ex, top);
        g.lineTo(ex, top + laneH - 6);
        g.stroke();
        g.lineWidth = 1;
        g.fillStyle = colour;
        g.fillText("end", ex + 4, top + 11);
      }
    });
    g.restore();
  };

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

  RollView.prototype.click = function (e) {
    if (!this.roll || !this.onPick) return;
    var p = this.pointAt(e);
    this.onPick(p.tick, p.note);
  };

  RollView.prototype.hover = function (e) {
    if (!this.roll) return;
    var p = this.pointAt(e);
    var n = p.note;
    var bar = this.roll.barTicks;
    var where = "bar " + (Math.floor(p.tick / bar) + 1) + ", tick " + p.tick;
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

  RollView.NOTE = { TICK: TICK, LENGTH: LENGTH, HELD: HELD, NOTE: NOTE, VOL: VOL, MODE: MODE, TIED: TIED, LINE: LINE };
  window.RollView = RollView;
})();
