// The studio in a real browser, as a musician uses it: Debian's Chromium, headless, driven
// through puppeteer-core. It opens the page on a copy of examples/demo.mml, types a mistake
// and sees its marker on the right line, fixes it and sees the marker go and the roll change,
// plays and checks that audio reaches the page's audio graph and the cursor moves, saves and
// finds the file on disk, settles a change made on disk meanwhile, and gets unsaved edits
// back after a reload. It keeps a screenshot of the page while it plays.
//
// usage: node browser_test.mjs STUDIO_BIN DEMO_MML SCREENSHOT.png
// Exit status 0: passed, 1: failed, 77: skipped (no Chromium, or `npm ci` not run here).
// PLINKFOLD_CHROMIUM names the browser to use.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [studioBin, demo, screenshot] = process.argv.slice(2).map((a) => path.resolve(a));
const SKIP = 77;

function skip(why) {
  console.log(`studio browser test skipped: ${why}`);
  process.exit(SKIP);
}

function onPath(names) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of names) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  return null;
}

const chromium = process.env.PLINKFOLD_CHROMIUM || onPath(["chromium", "chromium-browser", "google-chrome"]);
if (!chromium) skip("no chromium on PATH (apt-get install chromium, or set PLINKFOLD_CHROMIUM)");
let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch {
  skip(`puppeteer-core is not installed: run npm ci in ${path.dirname(new URL(import.meta.url).pathname)}`);
}

let failures = 0;
function check(ok, what, detail = "") {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${detail ? ": " + detail : ""}`);
  if (!ok) failures++;
  return ok;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "plinkfold-browser-"));
const song = path.join(work, "demo.mml");
fs.copyFileSync(demo, song);

// The studio, on the copy; its address comes from what it prints.
const studio = spawn(studioBin, ["demo.mml"], { cwd: work, stdio: ["ignore", "pipe", "inherit"] });
const exited = new Promise((resolve) => studio.on("exit", (code, signal) => resolve(signal || code)));
let printed = "";
const address = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error("the studio printed no address: " + printed)), 10000);
  studio.stdout.on("data", (d) => {
    printed += d;
    const m = /open (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/.exec(printed);
    if (m) {
      clearTimeout(timer);
      resolve(m[1]);
    }
  });
  studio.on("exit", (code) => reject(new Error(`the studio exited with ${code}: ${printed}`)));
});

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "plinkfold-chromium-"));
const args = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  `--user-data-dir=${profile}`, "--autoplay-policy=no-user-gesture-required",
  "--window-size=1400,900",
];
if (process.getuid?.() === 0) args.push("--no-sandbox"); // Chromium's sandbox refuses root
const browser = await puppeteer.launch({ executablePath: chromium, args, ignoreDefaultArgs: true, pipe: true });

const lineOf = (text, needle) => text.split("\n").findIndex((l) => l.includes(needle));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

try {
  const page = await browser.newPage();
  // Types `typed` at the end of editor line `line` (from 0), as the musician would.
  const typeAtLineEnd = async (line, typed) => {
    await page.evaluate((l) => {
      const cm = document.querySelector(".CodeMirror").CodeMirror;
      cm.focus();
      cm.setCursor({ line: l, ch: cm.getLine(l).length });
    }, line);
    await page.keyboard.type(typed);
  };
  const pressSave = async () => {
    await page.keyboard.down("Control");
    await page.keyboard.press("s");
    await page.keyboard.up("Control");
  };
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(e.message));
  // (the browser logs the conflict's 409 answer, which the page expects)
  page.on("console", (m) => { if (m.type() === "error" && !/status of 409/.test(m.text())) pageErrors.push(m.text()); });
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(address);
  await page.waitForFunction(() => window.studio && window.studio.answer && window.studio.answer.song, { timeout: 10000 });
  check(await page.$eval("#diagnostic-list", (e) => e.textContent) === "No messages.", "the demo compiles without messages");

  const text = fs.readFileSync(song, "utf8");
  const lead = lineOf(text, "@0 @E0 V26"); // from 0
  check(lead > 0, "the lead's settings line is in the demo", String(lead + 1));
  const leadVolumes = () => page.evaluate(() => {
    const c = window.studio.answer.roll.channels.find((ch) => ch.channel === 1);
    return [...new Set(c.notes.filter((n) => n[3] >= 0).map((n) => n[4]))];
  });
  const volumesBefore = await leadVolumes();
  check(JSON.stringify(volumesBefore) === "[26]", "the lead plays at V26", JSON.stringify(volumesBefore));

  // A mistake, typed at the end of the lead's settings line.
  await typeAtLineEnd(lead, " V40");
  await page.waitForFunction(() => document.querySelectorAll("#diagnostic-list li.error").length > 0, { timeout: 5000 });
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
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Backspace");
  await page.keyboard.type("20");
  await page.waitForFunction(() => document.querySelectorAll("#diagnostic-list li.error").length === 0, { timeout: 5000 });
  const markersLeft = await page.evaluate(() => document.querySelectorAll(".diag-marker").length);
  check(markersLeft === 0, "the marker is gone once the mistake is fixed");
  await page.waitForFunction(() => {
    const c = window.studio.answer.roll.channels.find((ch) => ch.channel === 1);
    return c.notes.some((n) => n[4] === 20);
  }, { timeout: 5000 });
  const volumesAfter = await leadVolumes();
  check(JSON.stringify(volumesAfter) === "[20]", "the roll changed: the lead now plays at V20", JSON.stringify(volumesAfter));

  // Play: samples reach the audio graph, the cursor moves and the playing lines are marked.
  const heardBefore = await page.evaluate(() => window.studio.samplesHeard);
  await page.click("#play");
  await page.waitForFunction(() => window.studio.samplesHeard > 2000, { timeout: 8000 }).catch(() => {});
  const heard = await page.evaluate(() => window.studio.samplesHeard);
  check(heardBefore === 0 && heard > 2000, "audio samples reach the page's audio graph", `${heard} non-zero samples`);
  const tick1 = await page.$eval("#roll-cursor", (e) => Number(e.dataset.tick));
  await sleep(500);
  const tick2 = await page.$eval("#roll-cursor", (e) => Number(e.dataset.tick));
  check(tick2 > tick1 && tick1 >= 0, "the roll's cursor moves with the sound", `tick ${tick1} then ${tick2}`);
  const playingLines = await page.evaluate(() => [...document.querySelectorAll(".line-playing")].length);
  check(playingLines > 0, "the lines being played are marked in the editor", `${playingLines} lines`);
  const firstSound = await page.evaluate(() => window.studio.playing && window.studio.playing.firstSound);
  console.log(`     play to the first sound scheduled: ${firstSound.toFixed(1)} ms`);
  await page.screenshot({ path: screenshot });
  console.log(`     screenshot: ${screenshot}`);

  // Solo the drums while it plays: the other lanes go quiet and the sound goes on.
  await page.click('#roll-lanes .lane[data-channel="6"] .solo');
  const silent = await page.$$eval("#roll-lanes .lane.silent", (l) => l.map((e) => Number(e.dataset.channel)));
  check(JSON.stringify(silent) === "[1,2,3,4]", "a solo leaves only the drums to be heard", JSON.stringify(silent));
  const heardAtSolo = await page.evaluate(() => window.studio.samplesHeard);
  await sleep(400);
  const goesOn = await page.evaluate((n) => window.studio.playing !== null && window.studio.samplesHeard > n, heardAtSolo);
  check(goesOn, "the sound goes on after the solo");
  await page.click('#roll-lanes .lane[data-channel="6"] .solo');
  await page.click("#stop");

  // Save with Ctrl-S: the fixed line is on disk.
  await page.focus(".CodeMirror textarea");
  await pressSave();
  await page.waitForFunction(() => document.querySelector("#file-state").textContent === "saved", { timeout: 5000 });
  const saved = fs.readFileSync(song, "utf8").split("\n")[lead];
  check(/@0 @E0 V26 .* V20$/.test(saved), "the saved file holds the fix", saved);

  // Changed on disk meanwhile: the page says so, and a save asks before it overwrites.
  fs.writeFileSync(song, text.replace("T120", "T121"));
  await page.waitForFunction(() => !document.querySelector("#notice").hidden, { timeout: 6000 }).catch(() => {});
  const changedNotice = await page.$eval("#notice", (e) => (e.hidden ? "" : e.textContent));
  check(/changed on disk/.test(changedNotice), "a change on disk is noticed", changedNotice);
  await page.keyboard.type(" c");
  await pressSave();
  await page.waitForFunction(() => document.querySelector("#notice").className === "conflict", { timeout: 5000 }).catch(() => {});
  const conflict = await page.$eval("#notice", (e) => e.textContent);
  check(/Saving now would overwrite/.test(conflict) && fs.readFileSync(song, "utf8").includes("T121"),
        "saving over a change on disk asks first and writes nothing", conflict);
  const [overwrite] = await page.$$("xpath/.//div[@id='notice']/button[text()='Overwrite']");
  await overwrite.click();
  await page.waitForFunction(() => document.querySelector("#file-state").textContent === "saved", { timeout: 5000 });
  check(fs.readFileSync(song, "utf8").split("\n")[lead].endsWith("V20 c"), "overwrite writes the editor's text");

  // Unsaved edits survive a reload of the page and are offered back.
  await typeAtLineEnd(lead, " d");
  await sleep(600); // the draft is kept 300 ms after the last keystroke
  await page.reload();
  await page.waitForFunction(() => document.querySelector("#notice").className === "draft" && !document.querySelector("#notice").hidden, { timeout: 5000 }).catch(() => {});
  const draft = await page.$eval("#notice", (e) => (e.hidden ? "" : e.textContent));
  check(/Unsaved edits of demo.mml/.test(draft), "unsaved edits are offered back after a reload", draft);
  const [restore] = await page.$$("xpath/.//div[@id='notice']/button[text()='Restore them']");
  if (restore) await restore.click();
  const restored = await page.evaluate((line) => document.querySelector(".CodeMirror").CodeMirror.getLine(line), lead);
  check(restored.endsWith("V20 c d"), "restoring them puts them back in the editor", restored);

  check(pageErrors.length === 0, "the page reported no errors", pageErrors.join("; "));
} catch (e) {
  check(false, "the test ran through", e.stack || String(e));
} finally {
  await browser.close();
  studio.kill("SIGINT");
  const status = await exited;
  check(status === 0, "the studio stops cleanly on Ctrl-C", `status ${status}`);
  fs.rmSync(work, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(failures === 0 ? "studio browser test passed" : `studio browser test: ${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
