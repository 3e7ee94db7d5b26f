// The studio in a real browser, as a musician uses it: Debian's Chromium, headless, driven
// through the DevTools protocol by cdp.mjs (Node's standard library only). It opens the page
// on a copy of examples/demo.mml, types a mistake and sees its marker on the right line,
// fixes it and sees the marker go and the roll change, types lines and keeps their indent,
// plays with Space and checks that audio reaches the page's audio graph, that the cursor
// moves and that every channel's note is lit in the editor at the cursor's tick, hears an
// instrument on its own, plays a range of bars round, stops with Esc and saves with Ctrl-S
// from a button, is told why a text that fails as a whole cannot play, settles a change
// made on disk meanwhile, gets unsaved edits back after a reload, and starts a new file from
// its template. It keeps a screenshot of the page while it plays.
//
// usage: node browser_test.mjs STUDIO_BIN DEMO_MML SCREENSHOT.png
// Exit status 0: passed, 1: failed, 77: skipped (no Chromium).
// PLINKFOLD_CHROMIUM names the browser to use.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Browser, findChromium } from "./cdp.mjs";

const [studioBin, demo, screenshot] = process.argv.slice(2).map((a) => path.resolve(a));
const SKIP = 77;

function skip(why) {
  console.log(`studio browser test skipped: ${why}`);
  process.exit(SKIP);
}

const chromium = findChromium();
if (!chromium) skip("no chromium on PATH (apt-get install chromium, or set PLINKFOLD_CHROMIUM)");

let failures = 0;
function check(ok, what, detail = "") {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${detail ? ": " + detail : ""}`);
  if (!ok) failures++;
  return ok;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "plinkfold-browser-"));
const song = path.join(work, "demo.mml");
fs.copyFileSync(demo, song);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// How long a wait for something the page does may take before the test gives up: a safety
// net only (every wait ends as soon as its condition holds), generous for a loaded machine
// and a sanitizer build.
const PATIENCE = 60000;

// A studio on `file` in the work folder; its address comes from what it prints.
async function startStudio(file) {
  const child = spawn(studioBin, [file], { cwd: work, stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(signal || code)));
  let printed = "";
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the studio printed no address: " + printed)), PATIENCE);
    child.stdout.on("data", (d) => {
      printed += d;
      const m = /open (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/.exec(printed);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("exit", (code) => reject(new Error(`the studio exited with ${code}: ${printed}`)));
  });
  return { child, exited, address };
}

const studio = await startStudio("demo.mml");
const browser = await Browser.launch(chromium, { extra: ["--autoplay-policy=no-user-gesture-required"] });
const lineOf = (text, needle) => text.split("\n").findIndex((l) => l.includes(needle));
const editorLine = (page, l) => page.evaluate((n) => document.querySelector(".CodeMirror").CodeMirror.getLine(n), l);

try {
  const page = await browser.newPage();
  // Types `typed` at the end of editor line `line` (from 0), as the musician would.
  const typeAtLineEnd = async (line, typed) => {
    await page.evaluate((l) => {
      const cm = document.querySelector(".CodeMirror").CodeMirror;
      cm.focus();
      cm.setCursor({ line: l, ch: cm.getLine(l).length });
    }, line);
    await page.type(typed);
  };
  const noticeText = () => page.evaluate(() => { const n = document.querySelector("#notice"); return n.hidden ? "" : n.textContent; });
  const clickButton = (label) => page.evaluate((t) => {
    const b = [...document.querySelectorAll("#notice button")].find((e) => e.textContent === t);
    if (b) b.click();
    return !!b;
  }, label);
  const state = () => page.evaluate(() => document.querySelector("#file-state").textContent);
  await page.goto(studio.address);
  await page.waitFor(() => window.studio && window.studio.answer && window.studio.answer.song, { timeout: PATIENCE, what: "the first compile" });
  check(await page.evaluate(() => document.querySelector("#diagnostic-list").textContent) === "No messages.", "the demo compiles without messages");

  const text = fs.readFileSync(song, "utf8");
  const lead = lineOf(text, "@0 @E0 V26"); // from 0
  check(lead > 0, "the lead's settings line is in the demo", String(lead + 1));
  const leadVolumes = () => page.evaluate(() => {
    const c = window.studio.answer.roll.channels.find((ch) => ch.channel === 1);
    return [...new Set(c.notes.filter((n) => n[3] >= 0).map((n) => n[4]))];
  });
  const volumesBefore = await leadVolumes();
  check(JSON.stringify(volumesBefore) === "[26]", "the lead plays at V26", JSON.stringify(volumesBefore));

  // Lines typed one after another, each with its own two spaces, keep that indent.
  await typeAtLineEnd(lead, "\n  ; one\n  ; two\n; three");
  const typedLines = await page.evaluate((l) => {
    const cm = document.querySelector(".CodeMirror").CodeMirror;
    return [cm.getLine(l + 1), cm.getLine(l + 2), cm.getLine(l + 3)];
  }, lead);
  check(JSON.stringify(typedLines) === JSON.stringify(["  ; one", "  ; two", "  ; three"]),
        "typing line by line keeps the indent (Enter keeps it, typed spaces take its place)", JSON.stringify(typedLines));
  await page.evaluate((l) => {
    const cm = document.querySelector(".CodeMirror").CodeMirror;
    cm.replaceRange("", { line: l, ch: cm.getLine(l).length }, { line: l + 3, ch: cm.getLine(l + 3).length });
  }, lead);
  check(await page.evaluate(() => document.querySelector(".CodeMirror").CodeMirror.getValue()) === text, "the typed lines are taken out again");

  // A mistake, typed at the end of the lead's settings line.
  await typeAtLineEnd(lead, " V40");
  await page.waitFor(() => document.querySelectorAll("#diagnostic-list li.error").length > 0, { what: "the error's marker" });
  const marked = await page.evaluate(() => {
    const cm = document.querySelector(".CodeMirror").CodeMirror;
    const lines = [];
    cm.eachLine((h) => { if (h.gutterMarkers && h.gutterMarkers.diag) lines.push(cm.getLineNumber(h)); });
    const item = document.querySelector("#diagnostic-list li.error");
    return { lines, item: item.textContent, itemLine: Number(item.dataset.line),
             cls: cm.lineInfo(lines[0] ?? 0).gutterMarkers?.diag?.className };
  });
  check(JSON.stringify(marked.lines) === JSON.stringify([lead]), "the error marker stands on the line typed", JSON.stringify(marked));
  check(marked.cls === "diag-marker error" && marked.itemLine === lead + 1 && /Volume 40: Out Of Range/.test(marked.item),
        "the message list names the line and the error", marked.item);

  // Fixed: V20 instead of V40. The marker goes and the roll plays the lead at V20.
  await page.press("Backspace");
  await page.press("Backspace");
  await page.type("20");
  await page.waitFor(() => document.querySelectorAll("#diagnostic-list li.error").length === 0, { what: "the marker to go" });
  check(await page.evaluate(() => document.querySelectorAll(".diag-marker").length) === 0, "the marker is gone once the mistake is fixed");
  await page.waitFor(() => {
    const c = window.studio.answer.roll.channels.find((ch) => ch.channel === 1);
    return c.notes.some((n) => n[4] === 20);
  }, { what: "the roll at V20" });
  const volumesAfter = await leadVolumes();
  check(JSON.stringify(volumesAfter) === "[20]", "the roll changed: the lead now plays at V20", JSON.stringify(volumesAfter));
  await page.waitFor(() => window.studio.timing.seq === window.studio.compileSeq, { what: "the edit drawn" });
  const timing = await page.evaluate(() => window.studio.timing);
  console.log(`     last keystroke to the compile asked: ${timing.pause.toFixed(1)} ms, then to markers and roll drawn: ${(timing.painted - timing.compileAsked).toFixed(1)} ms`);

  // A note that sounds at volume 0 is drawn hollow: its outline only, where a note at V20 is
  // filled, and so is one at V20 that its envelope keeps silent (a roll of three notes drawn
  // by the page's roll on a canvas of its own). Then a roll of 3/4 bars from the song's bar
  // lines: the ruler draws a bar line at each of them and only a beat at tick 192, and a drag
  // over bar numbers 2 and 3 picks those bars.
  const drawn34 = await page.evaluate(() => {
    const make = (tag, parent, style) => {
      const e = document.createElement(tag);
      Object.assign(e.style, style || {});
      parent.appendChild(e);
      return e;
    };
    const box = make("div", document.body, { position: "fixed", left: "0", top: "0", width: "500px", height: "200px" });
    const lanes = make("div", box);
    const scroller = make("div", box, { width: "400px", height: "200px", overflow: "hidden", position: "relative" });
    const content = make("div", scroller);
    const canvas = make("canvas", content);
    const cursor = make("div", content);
    const view = new window.RollView(scroller, content, canvas, cursor, lanes);
    const note = (tick, volume, silent) => [tick, 96, 96, 48, volume, 0, 0, 0, 0, -1, 0, silent];
    view.set({ track: 99, endTick: 288, barTicks: 192, spans: [], files: [], loopTick: null, loopTicks: 0,
               channels: [{ channel: 1, name: "t", low: 48, high: 48, endTick: null, loopStart: null, loopLength: 0,
                            notes: [note(0, 0, 1), note(96, 20, 0), note(192, 20, 1)] }] }, false);
    const g = canvas.getContext("2d");
    const lit = (tick) => {
      const x = Math.round(view.xOf(tick + 48));
      const d = g.getImageData(x, 22, 1, canvas.height - 22).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] > 120 && d[i + 2] < 110) n++;
      return n;
    };
    const out = [lit(0), lit(96), lit(192)];
    view.set({ track: 98, endTick: 576, barTicks: 192, bars: [0, 144, 288, 432], spans: [], files: [], loopTick: null,
               loopTicks: 0, channels: [{ channel: 1, name: "t", low: 48, high: 48, endTick: null, loopStart: null,
                                          loopLength: 0, notes: [note(0, 20, 0)] }] }, false);
    const red = (tick) => g.getImageData(Math.round(view.xOf(tick)), 19, 1, 1).data[0];
    const ruler = [0, 144, 192, 288, 432].map(red);
    const rect = canvas.getBoundingClientRect();
    const at = (tick) => ({ clientX: rect.left + view.xOf(tick) - scroller.scrollLeft, clientY: rect.top + 8, button: 0, bubbles: true });
    canvas.dispatchEvent(new MouseEvent("mousedown", at(144 + 20)));
    canvas.dispatchEvent(new MouseEvent("mousemove", at(288 + 20)));
    window.dispatchEvent(new MouseEvent("mouseup", at(288 + 20)));
    const range = view.range;
    box.remove();
    return { columns: out, ruler, range };
  });
  const columns = drawn34.columns;
  // (each column also crosses the lane's volume line)
  check(columns[0] >= 3 && columns[1] >= columns[0] + 3,
        "a note at volume 0 is drawn hollow, one at V20 filled", `${columns[0]} and ${columns[1]} lit pixels across them`);
  check(columns[1] >= columns[2] + 3, "a note at V20 that its envelope keeps silent is drawn hollow",
        `${columns[2]} lit pixels across it, ${columns[1]} across one heard`);
  const [r0, r144, r192, r288, r432] = drawn34.ruler;
  check(r144 === r0 && r288 === r0 && r432 === r0 && r192 < r0,
        "3/4 bars from the bar lines: a bar line at 0, 144, 288 and 432, a beat line at 192", JSON.stringify(drawn34.ruler));
  check(JSON.stringify(drawn34.range) === "[144,432]", "a drag over bar numbers 2 and 3 picks those 3/4 bars",
        JSON.stringify(drawn34.range));

  // The instrument panel: every wave, envelope, table and drum of the demo, each one heard
  // on its own when clicked.
  const panel = await page.evaluate(() => [...document.querySelectorAll("#instruments .instrument")].map((e) => e.dataset.kind + e.dataset.index));
  check(JSON.stringify(panel) === JSON.stringify(["wave0", "wave1", "wave2", "wave3", "envelope0", "envelope1", "envelope2", "envelope3",
                                                  "modulation0", "pitch0", "pitch1", "drum0", "drum2", "drum6"]),
        "the panel draws each wave, envelope, modulation and pitch table and drum", JSON.stringify(panel));
  const drawn = await page.evaluate(() => {
    const c = document.querySelector('#instruments .instrument[data-kind="wave"] canvas');
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i + 2] > 150) lit++;
    return lit;
  });
  check(drawn > 50, "a wave is drawn on its canvas", `${drawn} pixels of its line`);
  await page.click('#instruments .instrument[data-kind="envelope"][data-index="0"]');
  await page.waitFor(() => window.studio.auditionSamples > 2000, { timeout: PATIENCE, what: "the instrument heard" }).catch(() => {});
  const audition = await page.evaluate(() => ({ heard: window.studio.auditionSamples || 0, got: window.studio.auditionHeard }));
  check(audition.heard > 2000 && audition.got && audition.got.kind === "envelope", "clicking an envelope plays a note of it alone",
        JSON.stringify(audition));
  await page.press("Escape");

  // Play with Space (the focus on the page, not in the editor): samples reach the audio
  // graph, the cursor moves and each channel's note is lit in the editor, in its colour.
  await page.click("#summary");
  const heardBefore = await page.evaluate(() => window.studio.samplesHeard);
  await page.press(" ");
  await page.waitFor(() => window.studio.samplesHeard > 2000, { timeout: PATIENCE, what: "samples heard" }).catch(() => {});
  const heard = await page.evaluate(() => window.studio.samplesHeard);
  check(heardBefore === 0 && heard > 2000, "Space plays: audio samples reach the page's audio graph", `${heard} non-zero samples`);
  const tick1 = await page.evaluate(() => Number(document.querySelector("#roll-cursor").dataset.tick));
  await page.waitFor((t) => Number(document.querySelector("#roll-cursor").dataset.tick) > t, { timeout: PATIENCE, what: "the cursor to move" }, tick1).catch(() => {});
  const tick2 = await page.evaluate(() => Number(document.querySelector("#roll-cursor").dataset.tick));
  check(tick2 > tick1 && tick1 >= 0, "the roll's cursor moves with the sound", `tick ${tick1} then ${tick2}`);
  // The marks and the cursor move together: each mark stands on the note its channel plays
  // at the cursor's tick.
  const lit = await page.evaluate(() => {
    const s = window.studio, cm = s.cm, N = window.RollView.NOTE;
    const tick = Math.floor(Number(document.querySelector("#roll-cursor").dataset.tick));
    const out = [];
    s.answer.roll.channels.forEach((c, lane) => {
      const n = s.roll.noteAt(lane, tick);
      const m = s.noteMarks[lane];
      const at = m && m.mark.find();
      out.push({ channel: c.channel, note: n && n[N.NOTE] >= 0 ? [n[N.LINE], n[N.COLUMN]] : null,
                 mark: at ? [at.from.line + 1, at.from.ch + 1, cm.getRange(at.from, at.to)] : null,
                 colour: m ? m.mark.className : null });
    });
    return out;
  });
  const litOk = lit.every((l) => (l.note === null) === (l.mark === null) &&
    (!l.note || (l.note[0] === l.mark[0] && l.mark[1] <= l.note[1] && l.note[1] - l.mark[1] <= 3 &&
                 /^[a-gA-G][#+-]?\d*\.*$/.test(l.mark[2]))));
  const colours = new Set(await page.evaluate(() => [...document.querySelectorAll(".note-playing")].map((e) => getComputedStyle(e).backgroundColor)));
  const classes = new Set(lit.filter((l) => l.colour).map((l) => l.colour));
  check(litOk && lit.filter((l) => l.mark).length >= 3 && classes.size === lit.filter((l) => l.mark).length && colours.size >= 2,
        "every channel's current note is lit in the editor, in its own colour, at the cursor's tick", JSON.stringify(lit));
  const firstSound = await page.evaluate(() => window.studio.playing && window.studio.playing.firstSample);
  console.log(`     Play to the first sample leaving Web Audio: ${firstSound.toFixed(1)} ms`);
  await page.evaluate(() => { document.querySelector("#side").scrollTop = document.querySelector("#instruments").offsetTop - 220; });
  await page.screenshot(screenshot);
  console.log(`     screenshot: ${screenshot}`);

  // Solo the drums while it plays: the other lanes go quiet, greyed in the roll, and the
  // sound goes on.
  await page.click('#roll-lanes .lane[data-channel="6"] .solo');
  const silent = await page.evaluate(() => [...document.querySelectorAll("#roll-lanes .lane.silent")].map((e) => Number(e.dataset.channel)));
  check(JSON.stringify(silent) === "[1,2,3,4]" && await page.evaluate(() => window.studio.roll.silent) === 0b011111,
        "a solo leaves only the drums to be heard, the others greyed in the roll", JSON.stringify(silent));
  const heardAtSolo = await page.evaluate(() => window.studio.samplesHeard);
  await page.waitFor((n) => window.studio.playing === null || window.studio.samplesHeard > n, { timeout: PATIENCE, what: "more samples" }, heardAtSolo).catch(() => {});
  check(await page.evaluate((n) => window.studio.playing !== null && window.studio.samplesHeard > n, heardAtSolo), "the sound goes on after the solo");
  await page.click('#roll-lanes .lane[data-channel="6"] .solo');

  // Esc stops with the focus on a button; Space there plays (once, not also the button).
  await page.click("#play");
  await page.press("Escape");
  check(await page.evaluate(() => window.studio.playing === null), "Esc stops with the focus on the Play button");
  await page.press(" ");
  await page.waitFor(() => window.studio.playing !== null, { timeout: PATIENCE, what: "playing" }).catch(() => {});
  check(await page.evaluate(() => window.studio.playing !== null), "Space plays with the focus on the Play button");
  await page.press(" ");
  check(await page.evaluate(() => window.studio.playing === null), "and Space again stops");

  // Bars picked in the roll's ruler play round: bar 2 alone, the cursor stays in it.
  const at = await page.evaluate(() => {
    const r = window.studio.roll, rect = r.canvas.getBoundingClientRect();
    const x = (t) => rect.left + r.xOf(t) - r.scroller.scrollLeft;
    return { x0: x(192 + 20), x1: x(192 + 150), y: rect.top + 8 };
  });
  await page.drag(at.x0, at.y, at.x1, at.y);
  const range = await page.evaluate(() => window.studio.range);
  check(JSON.stringify(range) === "[192,384]", "dragging over a bar number picks that bar", JSON.stringify(range));
  // The cursor, every 100 ms from the first sound on, until it has gone back to the bar's
  // start and been seen at least 20 times (or the test's patience runs out).
  await page.waitFor(() => window.studio.cursorTick() !== null, { timeout: PATIENCE, what: "the bar heard" }).catch(() => {});
  const inRange = [];
  const wrapped = () => inRange.some((t, i) => i > 0 && t < inRange[i - 1]);
  for (const until = Date.now() + PATIENCE; Date.now() < until && (inRange.length <= 20 || !wrapped());) {
    await sleep(100);
    const t = await page.evaluate(() => window.studio.cursorTick());
    if (t !== null) inRange.push(t);
  }
  check(inRange.length > 20 && inRange.every((t) => t >= 192 && t < 384) && wrapped(),
        "the bar plays round: the cursor stays in it and goes back to its start", JSON.stringify(inRange.map(Math.round)));
  await page.click("#range-clear");
  await page.press("Escape");

  // Save with Ctrl-S, the focus on a button: the fixed line is on disk.
  await page.evaluate(() => document.querySelector("#stop").focus());
  await page.press("s", "Control");
  await page.waitFor(() => document.querySelector("#file-state").textContent === "saved", { what: "saved" });
  const saved = fs.readFileSync(song, "utf8").split("\n")[lead];
  check(/@0 @E0 V26 .* V20$/.test(saved), "Ctrl-S on a button saves: the file holds the fix", saved);

  // A text that fails as a whole cannot play: the page says why.
  const good = await page.evaluate(() => window.studio.cm.getValue());
  await page.evaluate(() => window.studio.cm.setValue(".TRAK\n"));
  await page.waitFor(() => window.studio.answer && !window.studio.answer.song, { what: "the failed compile" });
  await page.click("#play");
  const cannot = await noticeText();
  check(/Cannot play: the file failed/.test(cannot) && await page.evaluate(() => window.studio.playing === null),
        "Play on a text that fails as a whole tells why", cannot);
  await page.evaluate((t) => { window.studio.cm.setValue(t); window.studio.clearNotice(); }, good);
  await page.waitFor(() => window.studio.answer && window.studio.answer.song, { what: "the song again" });

  // Changed on disk meanwhile: the page says so, and a save asks before it overwrites.
  fs.writeFileSync(song, text.replace("T120", "T121"));
  await page.waitFor(() => !document.querySelector("#notice").hidden, { timeout: PATIENCE, what: "the change noticed" }).catch(() => {});
  const changedNotice = await noticeText();
  check(/changed on disk/.test(changedNotice), "a change on disk is noticed", changedNotice);
  await typeAtLineEnd(lead, " c");
  await page.press("s", "Control");
  await page.waitFor(() => document.querySelector("#notice").className === "conflict", { what: "the conflict" }).catch(() => {});
  const conflict = await noticeText();
  check(/Saving now would overwrite/.test(conflict) && fs.readFileSync(song, "utf8").includes("T121"),
        "saving over a change on disk asks first and writes nothing", conflict);
  await clickButton("Overwrite");
  await page.waitFor(() => document.querySelector("#file-state").textContent === "saved", { what: "saved" });
  check(fs.readFileSync(song, "utf8").split("\n")[lead].endsWith("V20 c"), "overwrite writes the editor's text");

  // Unsaved edits survive a reload of the page and are offered back.
  await typeAtLineEnd(lead, " d");
  // the draft is kept 300 ms after the last keystroke
  await page.waitFor(() => {
    const d = JSON.parse(localStorage.getItem(window.studio.draftKey()) || "null");
    return d && d.text === window.studio.cm.getValue();
  }, { timeout: PATIENCE, what: "the draft kept" }).catch(() => {});
  await page.reload();
  await page.waitFor(() => document.querySelector("#notice").className === "draft" && !document.querySelector("#notice").hidden, { timeout: PATIENCE, what: "the draft offered" }).catch(() => {});
  const draft = await noticeText();
  check(/Unsaved edits of demo.mml/.test(draft), "unsaved edits are offered back after a reload", draft);
  await clickButton("Restore them");
  const restored = await editorLine(page, lead);
  check(restored.endsWith("V20 c d"), "restoring them puts them back in the editor", restored);

  check(page.errors.filter((e) => !/status of 409/.test(e)).length === 0, "the page reported no errors", page.errors.join("; "));
} catch (e) {
  check(false, "the test ran through", e.stack || String(e));
}

// A new file: the template, a hint with the reference, and not "saved" until it is.
const fresh = await startStudio("new-song.mml");
try {
  const page = await browser.newPage();
  await page.goto(fresh.address);
  await page.waitFor(() => window.studio && window.studio.answer, { timeout: PATIENCE, what: "the new file's page" });
  const first = await page.evaluate(() => ({
    state: document.querySelector("#file-state").textContent,
    notice: document.querySelector("#notice").textContent,
    link: document.querySelector("#notice a")?.getAttribute("href"),
    text: window.studio.cm.getValue(),
    song: window.studio.answer.song,
  }));
  check(first.state === "new file, not saved yet", "a new file is not called saved", first.state);
  check(/does not exist yet/.test(first.notice) && first.link && first.link.startsWith("/static/language.md"),
        "the new file's hint links to the language reference", first.notice);
  check(/\.TRACK 0/.test(first.text) && first.song, "a new file starts from a template that compiles", first.text);
  const reference = await page.evaluate((l) => fetch(l).then((r) => r.text()), first.link);
  check(/## 7\. MML commands/.test(reference), "the reference is served", reference.slice(0, 40));
  check(!fs.existsSync(path.join(work, "new-song.mml")), "nothing is written before a save");
  await page.click("#save");
  await page.waitFor(() => document.querySelector("#file-state").textContent === "saved", { what: "the new file saved" });
  check(fs.readFileSync(path.join(work, "new-song.mml"), "utf8") === first.text, "saving writes the template");
} catch (e) {
  check(false, "the new-file test ran through", e.stack || String(e));
} finally {
  await browser.close();
  for (const s of [studio, fresh]) {
    s.child.kill("SIGINT");
    const status = await s.exited;
    check(status === 0, "the studio stops cleanly on Ctrl-C", `status ${status}`);
  }
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? "studio browser test passed" : `studio browser test: ${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
