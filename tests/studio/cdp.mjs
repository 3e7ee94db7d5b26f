// A small client of Chromium's DevTools protocol from Node's standard library alone: the
// browser is started with --remote-debugging-pipe, which takes commands on its fd 3 and
// answers on its fd 4, each message a JSON text ended by a NUL byte. One page (a target
// attached in flat mode) is enough for the studio's test and benchmark.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function onPath(names) {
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

// The browser to use: PLINKFOLD_CHROMIUM, else chromium on PATH, else null.
export function findChromium() {
  return process.env.PLINKFOLD_CHROMIUM || onPath(["chromium", "chromium-browser", "google-chrome"]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

class Connection {
  constructor(input, output) {
    this.input = input;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffered = Buffer.alloc(0);
    output.on("data", (data) => {
      buffered = Buffer.concat([buffered, data]);
      let end;
      while ((end = buffered.indexOf(0)) >= 0) {
        const message = JSON.parse(buffered.subarray(0, end).toString("utf8"));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
    output.on("close", () => {
      for (const { reject } of this.pending.values()) reject(new Error("the browser closed its pipe"));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const l of this.listeners) l(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.input.write(JSON.stringify(message) + "\0");
    });
  }
}

// Key names to what the protocol's key events carry.
const KEYS = {
  Enter: { code: "Enter", keyCode: 13, text: "\r" },
  Backspace: { code: "Backspace", keyCode: 8 },
  Escape: { code: "Escape", keyCode: 27 },
  Tab: { code: "Tab", keyCode: 9 },
  " ": { code: "Space", keyCode: 32, text: " " },
  s: { code: "KeyS", keyCode: 83, text: "s" },
};
const MODIFIERS = { Alt: 1, Control: 2, Meta: 4, Shift: 8 };

export class Page {
  constructor(connection, sessionId) {
    this.connection = connection;
    this.sessionId = sessionId;
    this.errors = [];
    this.events = [];
  }

  send(method, params = {}) {
    return this.connection.send(method, params, this.sessionId);
  }

  // Calls `fn` in the page with `args` (JSON values) and gives back its JSON result.
  async evaluate(fn, ...args) {
    const r = await this.send("Runtime.evaluate", {
      expression: `(${fn})(...${JSON.stringify(args)})`,
      awaitPromise: true,
      returnByValue: true,
    });
    if (r.exceptionDetails) {
      const e = r.exceptionDetails;
      throw new Error(`in the page: ${e.exception?.description || e.text}`);
    }
    return r.result.value;
  }

  // Waits until `fn(...args)` is true in the page; throws after `timeout` ms (a safety net,
  // generous for a loaded machine: the wait ends as soon as the condition holds).
  async waitFor(fn, { timeout = 60000, what = String(fn) } = {}, ...args) {
    const until = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, ...args)) return;
      if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
      await sleep(20);
    }
  }

  async goto(url) {
    const loaded = this.nextEvent("Page.loadEventFired");
    await this.send("Page.navigate", { url });
    await loaded;
  }

  async reload() {
    const loaded = this.nextEvent("Page.loadEventFired");
    await this.send("Page.reload", {});
    await loaded;
  }

  nextEvent(method) {
    return new Promise((resolve) => {
      const l = (m) => {
        if (m.sessionId !== this.sessionId || m.method !== method) return;
        this.connection.listeners.splice(this.connection.listeners.indexOf(l), 1);
        resolve(m.params);
      };
      this.connection.listeners.push(l);
    });
  }

  // A mouse click in the middle of the first element that `selector` finds.
  async click(selector) {
    const at = await this.evaluate((s) => {
      const e = document.querySelector(s);
      if (!e) return null;
      e.scrollIntoView({ block: "nearest", inline: "nearest" });
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, selector);
    if (!at) throw new Error(`nothing on the page matches ${selector}`);
    await this.clickAt(at.x, at.y);
  }

  // A press at one point, a move to another and the release there.
  async drag(x0, y0, x1, y1) {
    await this.send("Input.dispatchMouseEvent", { type: "mousePressed", x: x0, y: y0, button: "left", clickCount: 1 });
    for (let i = 1; i <= 4; i++) {
      const x = x0 + ((x1 - x0) * i) / 4, y = y0 + ((y1 - y0) * i) / 4;
      await this.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y, button: "left", buttons: 1 });
    }
    await this.send("Input.dispatchMouseEvent", { type: "mouseReleased", x: x1, y: y1, button: "left", clickCount: 1 });
  }

  async clickAt(x, y, modifiers = 0) {
    for (const type of ["mousePressed", "mouseReleased"])
      await this.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1, modifiers });
  }

  // One key: a name of KEYS or a single character, with modifier names held.
  async press(key, ...held) {
    const modifiers = held.reduce((m, h) => m | MODIFIERS[h], 0);
    const k = KEYS[key] || { code: "", keyCode: key.toUpperCase().charCodeAt(0), text: key };
    const text = modifiers & (MODIFIERS.Control | MODIFIERS.Meta) ? undefined : k.text;
    const base = { key, code: k.code, windowsVirtualKeyCode: k.keyCode, modifiers };
    await this.send("Input.dispatchKeyEvent", { type: text ? "keyDown" : "rawKeyDown", text, ...base });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", ...base });
  }

  // Types `text` one key at a time, as a person would ("\n" presses Enter).
  async type(text) {
    for (const ch of text) await this.press(ch === "\n" ? "Enter" : ch);
  }

  async screenshot(file) {
    const r = await this.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(file, Buffer.from(r.data, "base64"));
  }
}

export class Browser {
  // Starts headless Chromium with a fresh profile; `extra` are more switches.
  static async launch(executable, { width = 1400, height = 900, extra = [] } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "plinkfold-chromium-"));
    const args = [
      "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-quic",
      `--user-data-dir=${profile}`, "--remote-debugging-pipe", `--window-size=${width},${height}`,
      ...extra,
    ];
    if (process.getuid?.() === 0) args.push("--no-sandbox"); // Chromium's sandbox refuses root
    const child = spawn(executable, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => { stderr = (stderr + d).slice(-4000); });
    const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(signal || code)));
    const browser = new Browser(child, new Connection(child.stdio[3], child.stdio[4]), profile, exited);
    browser.stderr = () => stderr;
    const started = await Promise.race([
      browser.connection.send("Browser.getVersion").then(() => true),
      exited.then(() => false),
      sleep(60000).then(() => false),
    ]);
    if (!started) {
      await browser.close();
      throw new Error(`Chromium did not start: ${stderr}`);
    }
    return browser;
  }

  constructor(child, connection, profile, exited) {
    this.child = child;
    this.connection = connection;
    this.profile = profile;
    this.exited = exited;
  }

  async newPage({ width = 1400, height = 900 } = {}) {
    const { targetId } = await this.connection.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.connection.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this.connection, sessionId);
    this.connection.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === "Runtime.exceptionThrown") {
        const e = m.params.exceptionDetails;
        page.errors.push(e.exception?.description || e.text);
      } else if (m.method === "Runtime.consoleAPICalled" && m.params.type === "error") {
        page.errors.push(m.params.args.map((a) => a.value ?? a.description).join(" "));
      } else if (m.method === "Log.entryAdded" && m.params.entry.level === "error") {
        page.errors.push(m.params.entry.text);
      }
    });
    await page.send("Page.enable");
    await page.send("Runtime.enable");
    await page.send("Log.enable");
    await page.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
    return page;
  }

  async close() {
    try {
      await Promise.race([this.connection.send("Browser.close"), sleep(3000)]);
    } catch {}
    const gone = await Promise.race([this.exited.then(() => true), sleep(3000).then(() => false)]);
    if (!gone) {
      this.child.kill("SIGKILL");
      await this.exited;
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}
