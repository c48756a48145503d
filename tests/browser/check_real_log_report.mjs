// Opens the real access log's report in headless Chromium at 1280 pixels and
// checks its pictures as a reader meets them: every page of the contents tree
// loads without a script error, every <img> loads at the width and height
// its page gives it, and every chart picture the report wrote is shown on a
// page. With a screenshot folder, it also takes pictures of the window with
// one chart of each kind in view.
//
//   node check_real_log_report.mjs <report folder> [screenshot folder]

import { check, fail, finish, launchChromium } from "./browser.mjs";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const root = process.argv[2];
const shots = process.argv[3] || "";
if (!root) {
  console.error("usage: node check_real_log_report.mjs <report folder> [screenshot folder]");
  process.exit(2);
}

// One chart of each kind, by its title: the window is photographed with it in view.
const shotCharts = {
  "Activity by Hour of Day": "hour-chart",
  "Daily Hits": "time-chart-by-date",
  "Activity by Week": "time-chart-by-week",
  "Most Popular Pages": "bar-chart",
  "Most Used Browsers": "pie-chart",
  "Daily Used Browsers": "daily-chart",
};

async function frameNamed(page, name) {
  for (let i = 0; i < 100; i++) {
    const frame = page.frame({ name });
    if (frame) return frame;
    await page.waitForTimeout(20);
  }
  throw new Error("no frame " + name);
}

const browser = await launchChromium();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push("script error: " + error.message));
  page.on("console", (msg) => { if (msg.type() === "error") errors.push("console error: " + msg.text()); });
  page.on("requestfailed", (request) => errors.push("failed request: " + request.url()));
  await page.goto(pathToFileURL(path.join(root, "index.htm")).href, { waitUntil: "load" });

  const toc = await frameNamed(page, "TOC");
  await toc.waitForSelector(".ctree a.ctree-link", { timeout: 5000 });
  const hrefs = await toc.$$eval("a.ctree-link", (anchors) => anchors.map((a) => a.getAttribute("href")));
  const pages = [...new Set(hrefs.map((href) => href.split("#")[0]))];
  check(pages.length >= 5, "the contents tree reaches several pages, got " + pages.length);

  const shown = new Set();
  for (const pageName of pages) {
    const main = await frameNamed(page, "Main");
    const navigation = main.waitForNavigation({ waitUntil: "load" }).catch(() => null);
    await toc.evaluate((pageName) => {
      for (const a of document.querySelectorAll("a.ctree-link"))
        if (a.getAttribute("href").split("#")[0] === pageName) { a.click(); return; }
    }, pageName);
    await navigation;
    const now = await frameNamed(page, "Main");
    const images = await now.evaluate(() => Array.from(document.querySelectorAll("img")).map((img) => ({
      src: img.getAttribute("src") || "",
      alt: img.getAttribute("alt") || "",
      chart: !!img.closest("figure.chart"),
      complete: img.complete,
      naturalWidth: img.naturalWidth,
      naturalHeight: img.naturalHeight,
      width: img.getAttribute("width"),
      height: img.getAttribute("height"),
    })));
    for (const image of images) {
      const label = pageName + ": " + image.src;
      check(image.complete && image.naturalWidth > 0, label + " loads");
      if (image.width !== null || image.height !== null)
        check(image.naturalWidth === parseInt(image.width, 10) && image.naturalHeight === parseInt(image.height, 10),
              label + " is " + image.naturalWidth + "x" + image.naturalHeight + ", the page gives " +
              image.width + "x" + image.height);
      if (!image.chart) continue;
      check(image.width === "600" && image.height === "300", label + " has the template's chart size");
      shown.add(image.src);
      const shot = shotCharts[image.alt];
      if (shots && shot) {
        await now.evaluate((src) => {
          for (const img of document.querySelectorAll("figure.chart img"))
            if (img.getAttribute("src") === src) img.closest("figure").scrollIntoView({ block: "center" });
        }, image.src);
        await page.waitForTimeout(200);
        await page.screenshot({ path: path.join(shots, shot + ".png") });
      }
    }
  }

  // Every chart picture the report wrote is shown on a page, and there are
  // pictures of each kind of chart.
  const written = fs.readdirSync(path.join(root, "index_files")).filter((name) => name.endsWith(".png"));
  check(written.length >= 20, "the report has its charts, got " + written.length);
  for (const name of written) check(shown.has(name), name + " is shown on a page");
  for (const title of Object.keys(shotCharts))
    check(written.includes(title.replace(/ /g, "_") + ".png"), "a picture of " + title);
  for (const error of errors) fail(error);
  await context.close();
} catch (error) {
  fail("unexpected: " + (error && error.stack ? error.stack : error));
} finally {
  await browser.close();
}

finish("real log report browser checks passed");
