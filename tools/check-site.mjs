// Checks the built documentation site in a real browser: every internal link
// and image of every page points at a file of the site, and the home page,
// the reference index, one reference page per group and every article load
// in headless Chromium without a JavaScript error, a failed request for one
// of the site's own files or an image that did not load; and no picture of the
// site (every PNG and SVG file, shown on a page or not) is blank. Screenshots
// of the home page and of an article go to the output directory with a report.
//
// Usage: node tools/check-site.mjs [--site docs] [--out site-check] [--chromium PATH]
// Chromium is --chromium, else $XIMRA_CHROMIUM or $CHROME_BIN, else chromium
// (or chromium-browser, google-chrome) on PATH. Node's standard library only:
// the browser is driven over the DevTools protocol on a pipe.

import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const site = path.resolve(option("--site", "docs"));
const out = path.resolve(option("--out", "site-check"));
const failures = [];
const notes = [];
const fail = (page, what) => failures.push(`${page}: ${what}`);

function findChromium() {
  const given = option("--chromium", process.env.XIMRA_CHROMIUM || process.env.CHROME_BIN);
  if (given) return fs.existsSync(given) ? given : null;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  return null;
}

// ---- Links of the built files ---------------------------------------------

function htmlFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? htmlFiles(p) : e.name.endsWith(".html") ? [p] : [];
  });
}

const idCache = new Map();
function idsOf(file) {
  if (!idCache.has(file)) {
    const html = fs.readFileSync(file, "utf8");
    const ids = new Set();
    for (const m of html.matchAll(/\s(?:id|name)\s*=\s*["']([^"']+)["']/g)) ids.add(m[1]);
    idCache.set(file, ids);
  }
  return idCache.get(file);
}

// The file a site URL names, or null outside the site.
function targetFile(from, ref) {
  let p = ref.split("#")[0].split("?")[0];
  p = decodeURIComponent(p);
  let file = p === "" ? from : path.resolve(path.dirname(from), p);
  if (!file.startsWith(site)) return null;
  if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, "index.html");
  return file;
}

function checkLinks() {
  let count = 0;
  for (const file of htmlFiles(site)) {
    const page = path.relative(site, file);
    const html = fs.readFileSync(file, "utf8");
    for (const m of html.matchAll(/<(a|link|img|script|source|iframe)\b[^>]*?\s(href|src)\s*=\s*("([^"]*)"|'([^']*)')/gi)) {
      const tag = m[1].toLowerCase();
      const ref = (m[4] ?? m[5]).trim();
      if (/^([a-z][a-z0-9+.-]*:|\/\/)/i.test(ref)) continue; // another site, mail, data
      count++;
      if (ref === "") {
        fail(page, `<${tag}> with an empty ${m[2]}`);
        continue;
      }
      const file2 = targetFile(file, ref);
      if (file2 === null) {
        fail(page, `${ref} points outside the site`);
      } else if (!fs.existsSync(file2)) {
        fail(page, `broken ${tag === "img" ? "image" : "link"} ${ref}`);
      } else if (ref.includes("#") && file2.endsWith(".html")) {
        const frag = decodeURIComponent(ref.split("#")[1]);
        if (frag !== "" && !idsOf(file2).has(frag)) fail(page, `link ${ref}: no anchor #${frag}`);
      }
    }
  }
  return count;
}

// ---- A server for the site and the browser ---------------------------------

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
  ".json": "application/json", ".png": "image/png", ".svg": "image/svg+xml",
  ".woff2": "font/woff2", ".woff": "font/woff", ".ttf": "font/ttf", ".xml": "text/xml" };

function serve() {
  const server = http.createServer((req, res) => {
    let p = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = path.join(site, p);
    if (!file.startsWith(site)) file = site + "/__outside__";
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, "index.html");
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404, { "content-type": "text/plain" });
        res.end("not found");
      } else {
        res.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" });
        res.end(data);
      }
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

class Browser {
  constructor(exe) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), "ximra-chromium-"));
    const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      `--user-data-dir=${this.profile}`, "--remote-debugging-pipe", "about:blank"];
    // Chromium's sandbox refuses to run as root.
    if (typeof process.geteuid === "function" && process.geteuid() === 0) flags.unshift("--no-sandbox");
    // Its own process group, so that its helpers end with it.
    this.proc = spawn(exe, flags, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"], detached: true });
    this.stderr = "";
    this.proc.stderr.on("data", (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = "";
    this.proc.stdio[4].on("data", (chunk) => {
      buffer += chunk.toString("utf8");
      let end;
      while ((end = buffer.indexOf("\0")) >= 0) {
        const msg = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (msg.id && this.pending.has(msg.id)) {
          const { resolve, reject, method } = this.pending.get(msg.id);
          this.pending.delete(msg.id);
          if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
          else resolve(msg.result);
        } else if (msg.method) {
          for (const f of this.listeners) f(msg);
        }
      }
    });
    this.exited = new Promise((resolve) => this.proc.on("exit", resolve));
    this.exited.then(() => {
      for (const { reject, method } of this.pending.values())
        reject(new Error(`${method}: Chromium exited\n${this.stderr}`));
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.proc.stdio[3].write(JSON.stringify(msg) + "\0");
    });
  }
  on(f) { this.listeners.push(f); }
  async close() {
    try {
      await Promise.race([this.send("Browser.close"), new Promise((r) => setTimeout(r, 3000))]);
    } catch {}
    if (this.proc.exitCode === null) this.proc.kill("SIGKILL");
    await this.exited;
    try {
      process.kill(-this.proc.pid, "SIGKILL");
    } catch {} // the group has ended already
    // Chromium's helpers may still be writing into the profile for a moment.
    try {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (e) {
      console.error(`site check: could not remove ${this.profile}: ${e.message}`);
    }
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls an expression in the page until it is true or the time is up.
async function waitFor(cmd, expression, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const { result } = await cmd("Runtime.evaluate", { expression: `!!(${expression})`, returnByValue: true });
    if (result.value) return true;
    await sleep(100);
  }
  return false;
}
const withTimeout = (promise, ms, what) => Promise.race([promise,
  new Promise((_, reject) => setTimeout(() => reject(new Error(`${what}: no answer in ${ms / 1000} s`)), ms))]);

// Pictures of the site's own (not the scripts' and fonts' under vendor/).
function pictureFiles(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return e.name === "vendor" ? [] : pictureFiles(p);
    return /\.(png|svg)$/i.test(e.name) ? [p] : [];
  });
}

// In the page: each picture drawn on a canvas, and the ones whose pixels are
// all but a few of one colour (a device opened and closed with nothing drawn,
// a plot cleared) named as blank; a picture that does not decode as broken.
const blankScript = (urls) => `(async () => {
  const out = { blank: [], broken: [] };
  for (const url of ${JSON.stringify(urls)}) {
    const img = new Image();
    const ok = await new Promise((resolve) => {
      img.onload = () => resolve(true);
      img.onerror = () => resolve(false);
      img.src = url;
    });
    if (!ok || img.naturalWidth === 0) { out.broken.push(url); continue; }
    const w = Math.min(img.naturalWidth, 600), h = Math.min(img.naturalHeight, 600);
    const c = document.createElement("canvas");
    c.width = w; c.height = h;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0, w, h);
    const d = g.getImageData(0, 0, w, h).data;
    let other = 0;
    for (let k = 0; k < d.length; k += 4) {
      if (Math.abs(d[k] - d[0]) + Math.abs(d[k + 1] - d[1]) + Math.abs(d[k + 2] - d[2]) +
          Math.abs(d[k + 3] - d[3]) > 32) other++;
    }
    if (other < 0.0005 * w * h) out.blank.push(url);
  }
  return out;
})()`;

// The pages to load: the home page, the reference index, the first topic of
// each reference group, and every article.
function pagesToLoad() {
  const pages = ["index.html", "reference/index.html"];
  const index = fs.readFileSync(path.join(site, "reference/index.html"), "utf8");
  const main = index.slice(index.indexOf("<main"));
  const groups = [];
  for (const m of main.matchAll(/<h2 id="([^"]+)"|<a href="([^"#:]+\.html)"/g)) {
    if (m[1]) groups.push({ id: m[1], page: null });
    else if (groups.length && !groups.at(-1).page) groups.at(-1).page = "reference/" + m[2];
  }
  for (const g of groups) {
    if (g.page) pages.push(g.page);
    else fail("reference/index.html", `group #${g.id} lists no topic`);
  }
  const articles = path.join(site, "articles");
  for (const f of htmlFiles(articles)) pages.push(path.relative(site, f));
  return { pages: [...new Set(pages)], groups: groups.length };
}

async function main() {
  if (!fs.existsSync(path.join(site, "index.html"))) {
    console.error(`site check: no site at ${site}: build it with Rscript tools/build-site.R`);
    process.exit(1);
  }
  const exe = findChromium();
  if (!exe) {
    console.error("site check: Chromium not found: put chromium on PATH or set XIMRA_CHROMIUM");
    process.exit(1);
  }
  fs.mkdirSync(out, { recursive: true });
  const links = checkLinks();
  const { pages, groups } = pagesToLoad();
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = new Browser(exe);
  const report = [];
  try {
    const { targetId } = await withTimeout(browser.send("Target.createTarget", { url: "about:blank" }),
      30000, "starting Chromium");
    const { sessionId } = await browser.send("Target.attachToTarget", { targetId, flatten: true });
    const cmd = (method, params) => browser.send(method, params, sessionId);
    let current = null;
    let loaded = null;
    browser.on((msg) => {
      if (msg.sessionId !== sessionId || !current) return;
      const p = msg.params;
      switch (msg.method) {
        case "Fetch.requestPaused":
          // The site's own files load; requests to other hosts are refused, so
          // the check never depends on a network.
          if (p.request.url.startsWith(origin)) {
            cmd("Fetch.continueRequest", { requestId: p.requestId }).catch(() => {});
          } else {
            current.external.add(p.request.url.replace(/[?#].*$/, ""));
            cmd("Fetch.failRequest", { requestId: p.requestId, errorReason: "BlockedByClient" }).catch(() => {});
          }
          break;
        case "Network.responseReceived":
          if (p.response.url.startsWith(origin) && p.response.status >= 400)
            fail(current.page, `${p.response.url.slice(origin.length)} answered ${p.response.status}`);
          break;
        case "Runtime.exceptionThrown": {
          const d = p.exceptionDetails;
          const text = d.exception && d.exception.description ? d.exception.description.split("\n")[0] : d.text;
          fail(current.page, `JavaScript error: ${text} (${(d.url || "").replace(origin, "")}:${d.lineNumber + 1})`);
          break;
        }
        case "Runtime.consoleAPICalled":
          if (p.type === "error" || p.type === "assert")
            fail(current.page, `console error: ${p.args.map((a) => a.value ?? a.description ?? "").join(" ")}`);
          break;
        case "Page.loadEventFired":
          if (loaded) loaded();
          break;
      }
    });
    await cmd("Page.enable");
    await cmd("Runtime.enable");
    await cmd("Network.enable");
    await cmd("Fetch.enable", { patterns: [{ urlPattern: "*" }] });
    await cmd("Emulation.setDeviceMetricsOverride", { width: 1280, height: 1000, deviceScaleFactor: 1, mobile: false });

    const shots = { "index.html": "home.png" };
    const article = pages.find((p) => p === "articles/choosing-an-interval.html") ||
      pages.find((p) => p.startsWith("articles/") && p !== "articles/index.html");
    if (article) shots[article] = "article.png";

    for (const page of pages) {
      current = { page, external: new Set() };
      const before = failures.length;
      const done = new Promise((resolve) => { loaded = resolve; });
      const nav = await cmd("Page.navigate", { url: `${origin}/${page}` });
      if (nav.errorText) fail(page, `did not load: ${nav.errorText}`);
      await withTimeout(done, 30000, `loading ${page}`).catch((e) => fail(page, e.message));
      await sleep(400); // scripts that run after the load event
      const { result } = await cmd("Runtime.evaluate", { returnByValue: true, expression: `(() => {
        const broken = Array.from(document.images)
          .filter((i) => i.getAttribute("src") && (!i.complete || i.naturalWidth === 0))
          .map((i) => i.getAttribute("src"));
        return { broken, title: document.title, jquery: typeof window.jQuery,
                 toc: document.querySelectorAll("#toc a.nav-link").length,
                 headings: document.querySelectorAll("main h2").length };
      })()` });
      const r = result.value;
      for (const src of r.broken) fail(page, `image did not load: ${src}`);
      if (r.jquery !== "function") fail(page, "jQuery did not load");
      const html = fs.readFileSync(path.join(site, page), "utf8");
      const main = html.slice(html.indexOf("<main"), html.indexOf("</main>"));
      if (/\\\(|\\\[/.test(main)) {
        // Formulas left as TeX: MathJax did not load or has not typeset them yet.
        const typeset = await waitFor(cmd, `typeof MathJax === "object" && MathJax.Hub &&
          document.querySelectorAll(".MathJax_CHTML, .mjx-chtml").length > 0 &&
          !MathJax.Hub.queue.pending && !MathJax.Hub.queue.running`, 15000);
        if (!typeset) fail(page, "the formulas were not typeset (MathJax)");
      }
      if (page.startsWith("articles/") && page !== "articles/index.html" && r.headings > 1 && r.toc === 0)
        fail(page, "the table of contents is empty");
      // Fonts the page uses that did not load (they are fetched as text is drawn).
      const fonts = await cmd("Runtime.evaluate", { awaitPromise: true, returnByValue: true,
        expression: `document.fonts.ready.then(() => Array.from(document.fonts)
          .filter((f) => f.status === "error").map((f) => f.family))` });
      for (const family of new Set(fonts.result.value || [])) fail(page, `font did not load: ${family}`);
      if (shots[page]) {
        // The page as far as 5000 pixels down: an article's first figures too.
        const metrics = await cmd("Page.getLayoutMetrics");
        const height = Math.min(5000, Math.ceil((metrics.cssContentSize || metrics.contentSize).height));
        const shot = await cmd("Page.captureScreenshot", { format: "png", captureBeyondViewport: true,
          clip: { x: 0, y: 0, width: 1280, height, scale: 1 } });
        fs.writeFileSync(path.join(out, shots[page]), Buffer.from(shot.data, "base64"));
      }
      const ext = current.external.size ? `; refused ${current.external.size} request(s) to other hosts` : "";
      for (const u of current.external) notes.push(`${page}: refused ${u}`);
      report.push(`${failures.length === before ? "ok  " : "FAIL"} ${page} (${r.title})${ext}`);
    }

    // Every picture of the site, on a page or not, holds a picture.
    current = { page: "pictures", external: new Set() };
    const pictures = pictureFiles(site).map((f) => "/" + path.relative(site, f).split(path.sep).join("/"));
    const seen = await cmd("Runtime.evaluate", { awaitPromise: true, returnByValue: true,
      expression: blankScript(pictures) });
    const { blank, broken } = seen.result.value;
    for (const u of blank) fail(u.slice(1), "the picture is blank");
    for (const u of broken) fail(u.slice(1), "the picture does not decode");
    report.push(`${blank.length + broken.length ? "FAIL" : "ok  "} pictures: ${pictures.length} checked, ` +
      `${blank.length} blank, ${broken.length} broken`);

    // The search box: the index loads and a query finds pages.
    current = { page: "search", external: new Set() };
    await cmd("Runtime.evaluate", { expression: `$("#search-input").focus()` });
    await sleep(800);
    await cmd("Runtime.evaluate", { expression: `(() => { const i = document.querySelector("#search-input");
      i.value = "block length"; i.dispatchEvent(new Event("input", { bubbles: true })); })()` });
    await sleep(1200);
    const hits = await cmd("Runtime.evaluate", { returnByValue: true,
      expression: `document.querySelectorAll(".aa-suggestion").length` });
    if (!(hits.result.value > 0)) fail("search", 'a search for "block length" found nothing');
    report.push(`${hits.result.value > 0 ? "ok  " : "FAIL"} search: "block length" gives ${hits.result.value} suggestion(s)`);
  } catch (e) {
    fail("browser", e.message);
  } finally {
    await browser.close();
    server.close();
  }

  const summary = `site check: ${links} internal links and images in ${htmlFiles(site).length} files; ` +
    `${pages.length} pages loaded in Chromium (${groups} reference groups); ${failures.length} failure(s)`;
  const text = [summary, "", ...report, "", ...(failures.length ? ["Failures:", ...failures, ""] : []),
    ...(notes.length ? ["Requests to other hosts (refused, not checked):", ...[...new Set(notes)]] : [])].join("\n");
  fs.writeFileSync(path.join(out, "report.txt"), text + "\n");
  console.log(report.join("\n"));
  if (failures.length) console.log("\n" + failures.join("\n"));
  console.log(`\n${summary}\nreport and screenshots in ${out}`);
  process.exit(failures.length ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
