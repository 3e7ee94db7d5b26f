// The studio's page measured in headless Chromium with the browser's own clock
// (performance.now() and the audio context's output timestamp), driven by the DevTools
// client of the page's test (tests/studio/cdp.mjs, Node's standard library only):
//
// - keystroke to markers and roll redrawn: a key typed into the demo, then the typing pause
//   the page waits before it asks for a compile (reported apart), and the work from that
//   request to the frame painted with the new markers, summary and roll;
// - Play to the first sample: the click on Play to the moment the first sample leaves Web
//   Audio for the output, from the audio context's output timestamp.
//
// It ends with a check of the goals (work <= 50 ms after a pause <= 100 ms, Play to the first
// sample <= 100 ms; medians) and exits with status 1 when one fails.
//
// usage: node bench/studio_page.mjs STUDIO_BIN DEMO_MML [RUNS]    (default 20 runs)
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Browser, findChromium } from "../tests/studio/cdp.mjs";

const [studioBin, demo] = process.argv.slice(2, 4).map((a) => path.resolve(a));
const runs = Number(process.argv[4] || 20);
const chromium = findChromium();
if (!studioBin || !demo || !chromium) {
  console.error("usage: node bench/studio_page.mjs STUDIO_BIN DEMO_MML [RUNS]   (needs chromium)");
  process.exit(2);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "plinkfold-page-bench-"));
fs.copyFileSync(demo, path.join(work, "demo.mml"));
const studio = spawn(studioBin, ["demo.mml"], { cwd: work, stdio: ["ignore", "pipe", "inherit"] });
const exited = new Promise((resolve) => studio.on("exit", resolve));
let printed = "";
const address = await new Promise((resolve, reject) => {
  studio.stdout.on("data", (d) => {
    printed += d;
    const m = /open (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/.exec(printed);
    if (m) resolve(m[1]);
  });
  studio.on("exit", (code) => reject(new Error(`the studio exited with ${code}: ${printed}`)));
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)]; };
const ms = (v) => `${v.toFixed(1)} ms`;
const browser = await Browser.launch(chromium, { extra: ["--autoplay-policy=no-user-gesture-required"] });
let ok = true;
try {
  const page = await browser.newPage();
  await page.goto(address);
  await page.waitFor(() => window.studio && window.studio.answer && window.studio.answer.song, { timeout: 10000 });
  const lead = fs.readFileSync(demo, "utf8").split("\n").findIndex((l) => l.includes("@0 @E0 V26"));
  await page.evaluate((l) => {
    const cm = window.studio.cm;
    cm.focus();
    cm.setCursor({ line: l, ch: cm.getLine(l).length });
  }, lead);

  // Keystrokes: a volume typed and taken out again, each a new text to compile and draw.
  const pauses = [], works = [], parts = [];
  for (let i = 0; i < runs; i++) {
    const seq = await page.evaluate(() => window.studio.compileSeq);
    if (i % 2 === 0) await page.type(" V2" + (i % 10));
    else for (let k = 0; k < 4; k++) await page.press("Backspace");
    await page.waitFor((s) => window.studio.timing.seq > s && window.studio.timing.seq === window.studio.compileSeq,
                       { timeout: 5000 }, seq);
    const t = await page.evaluate(() => window.studio.timing);
    pauses.push(t.pause);
    works.push(t.painted - t.compileAsked);
    parts.push([t.answer, t.show]);
    await sleep(50);
  }

  // Play to the first sample leaving Web Audio.
  await page.evaluate(() => document.querySelector("#summary").click());
  const firsts = [];
  for (let i = 0; i < runs; i++) {
    await page.click("#play");
    await page.waitFor(() => window.studio.playing && window.studio.playing.firstSample > 0, { timeout: 5000 });
    firsts.push(await page.evaluate(() => window.studio.playing.firstSample));
    await sleep(150);
    await page.click("#stop");
    await sleep(100);
  }

  const rows = [
    ["typing pause before the compile", median(pauses), Math.max(...pauses), 100],
    ["compile asked to markers and roll painted", median(works), Math.max(...works), 50],
    ["keystroke to painted (the two together)", median(pauses.map((p, i) => p + works[i])), Math.max(...pauses.map((p, i) => p + works[i])), 150],
    ["Play to the first sample leaving Web Audio", median(firsts), Math.max(...firsts), 100],
  ];
  console.log(`studio page in headless Chromium, ${runs} runs each (median, max, goal):`);
  console.log(`  (of the work: the answer over HTTP ${ms(median(parts.map((p) => p[0])))}, shown ${ms(median(parts.map((p) => p[1])))}, the rest waits for the frame)`);
  for (const [what, med, max, goal] of rows) {
    const pass = med <= goal;
    ok = ok && pass;
    console.log(`  ${what.padEnd(46)} ${ms(med).padStart(9)} ${ms(max).padStart(9)}   <= ${goal} ms ${pass ? "ok" : "MISSED"}`);
  }
} finally {
  await browser.close();
  studio.kill("SIGINT");
  await exited;
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(ok ? 0 : 1);
