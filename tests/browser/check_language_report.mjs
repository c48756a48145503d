// Opens a report written in German in headless Chromium and checks what a
// reader sees: the contents tree and the first page carry the German texts
// of the language file, not the English ones, and numbers use the German
// separators. NVL_SCREENSHOT_DIR=<folder> saves a picture of the page.
//
//   node check_language_report.mjs <report folder>

import { check, fail, finish, launchChromium } from "./browser.mjs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const root = process.argv[2];
if (!root) {
  console.error("usage: node check_language_report.mjs <report folder>");
  process.exit(2);
}

const browser = await launchChromium();

async function frameNamed(page, name) {
  for (let i = 0; i < 100; i++) {
    const frame = page.frame({ name });
    if (frame) return frame;
    await page.waitForTimeout(20);
  }
  throw new Error("no frame " + name);
}

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push("script error: " + error.message));
  await page.goto(pathToFileURL(path.join(root, "index.htm")).href, { waitUntil: "load" });
  const toc = await frameNamed(page, "TOC");
  await toc.waitForSelector(".ctree a.ctree-link", { timeout: 5000 });
  const tocText = await toc.evaluate(() => document.body.innerText);
  const main = await frameNamed(page, "Main");
  await main.waitForSelector(".page-main", { timeout: 5000 });
  const mainText = await main.evaluate(() => document.body.innerText);
  const all = tocText + "\n" + mainText;

  for (const german of ["Allgemeine Statistik", "Treffer insgesamt", "Besucher insgesamt"])
    check(all.includes(german), "the report shows the German text " + german);
  for (const english of ["General Statistics", "Total Hits", "Total Visitors"])
    check(!all.includes(english), "the report no longer shows the English text " + english);
  check(/Treffer insgesamt\s+1\.500/.test(all), "the hits use the German thousands separator");
  const charset = await main.evaluate(() => document.characterSet);
  check(/^utf-8$/i.test(charset), "pages stay UTF-8, got " + charset);

  if (process.env.NVL_SCREENSHOT_DIR)
    await page.screenshot({ path: path.join(process.env.NVL_SCREENSHOT_DIR, "german-report.png") });
  for (const error of errors) fail(error);
  await context.close();
} catch (error) {
  fail("unexpected: " + (error && error.stack ? error.stack : error));
} finally {
  await browser.close();
}

finish("German report browser checks passed");
