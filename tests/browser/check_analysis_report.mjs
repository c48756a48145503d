// Opens a report written by a real analysis (split into time ranges) in
// headless Chromium and checks it as a reader would: no script error, the
// contents tree of every period reaches every page, the period selector of
// each period links to the same page of every other period and back, and
// General Statistics and Hosts are filled. On a screen 420 px wide no page
// is wider than the screen: a wide table scrolls inside its own box and its
// column titles do not break letter by letter.
//
//   node check_analysis_report.mjs <report folder> [hits]
//
// hits: the total hits as General Statistics writes them (default 1,500,
// those of make_analysis_report's generated log).

import { check, fail, finish, launchChromium } from "./browser.mjs";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const root = process.argv[2];
if (!root) {
  console.error("usage: node check_analysis_report.mjs <report folder> [hits]");
  process.exit(2);
}
const hits = process.argv[3] || "1,500";
// The generated log spans two months and a new year; a given log may be
// shorter, with fewer time ranges.
const minimumPeriods = process.argv[3] ? 2 : 7;


const browser = await launchChromium();

async function open(file, viewport = { width: 1280, height: 860 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push("script error: " + error.message));
  page.on("console", (msg) => { if (msg.type() === "error") errors.push("console error: " + msg.text()); });
  page.on("dialog", async (dialog) => { errors.push("dialog: " + dialog.message()); await dialog.dismiss(); });
  page.on("requestfailed", (request) => errors.push("failed request: " + request.url()));
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith("file://") && !url.startsWith("about:") && !url.startsWith("data:"))
      errors.push("outside request: " + url);
  });
  await page.goto(pathToFileURL(path.join(root, file)).href, { waitUntil: "load" });
  return { context, page, errors };
}

async function frameNamed(page, name) {
  for (let i = 0; i < 100; i++) {
    const frame = page.frame({ name });
    if (frame) return frame;
    await page.waitForTimeout(20);
  }
  throw new Error("no frame " + name);
}

// What a page looks like on a narrow screen: how much wider than the window
// the page is, the wide tables (four or more value columns) that are not
// inside a box of their own that scrolls, and column titles squeezed into
// more than three lines.
function narrowLayout() {
  const page = document.scrollingElement || document.documentElement;
  const unboxed = [];
  const squeezed = [];
  for (const table of document.querySelectorAll("table.report-table")) {
    const title = table.querySelector("tr.title-row");
    if (!title) continue;
    const headers = Array.from(title.querySelectorAll("th"));
    const values = headers.filter((th) => th.classList.contains("num")).length;
    const caption = table.caption ? table.caption.textContent.trim() : "";
    if (values >= 4) {
      const box = table.parentElement;
      const style = box ? getComputedStyle(box) : null;
      if (!style || !/auto|scroll/.test(style.overflowX) || box.getBoundingClientRect().right > innerWidth + 1)
        unboxed.push(caption);
    }
    for (const th of headers) {
      const text = th.textContent.trim();
      if (!text) continue;
      const lineHeight = parseFloat(getComputedStyle(th).lineHeight) || 18;
      const padding = parseFloat(getComputedStyle(th).paddingTop) + parseFloat(getComputedStyle(th).paddingBottom);
      if ((th.clientHeight - padding) / lineHeight > 3.5) squeezed.push(caption + " / " + text);
    }
  }
  return { overflow: page.scrollWidth - innerWidth, unboxed, squeezed };
}

// Clicks every link of the contents frame; each must load a report page.
// Gives the texts of the pages loaded; with `narrow` each page is also
// checked for the narrow screen.
async function walkTree(page, label, narrow = false) {
  const toc = await frameNamed(page, "TOC");
  await toc.waitForSelector(".ctree a.ctree-link", { timeout: 5000 });
  const links = await toc.$$eval("a.ctree-link", (anchors) => anchors.map((a) => a.getAttribute("href")));
  check(links.length >= 2, label + ": contents tree has links, got " + links.length);
  const texts = [];
  for (const href of links) {
    await toc.evaluate((href) => {
      for (const a of document.querySelectorAll("a.ctree-link")) {
        if (a.getAttribute("href") !== href) continue;
        let li = a.closest("li.ctree-node").parentElement.closest("li.ctree-node");
        while (li) {
          if (!li.classList.contains("open")) li.querySelector(":scope > .ctree-row > .ctree-toggle").click();
          li = li.parentElement.closest("li.ctree-node");
        }
      }
    }, href);
    const main = await frameNamed(page, "Main");
    const navigation = main.waitForNavigation({ waitUntil: "load" }).catch(() => null);
    await toc.evaluate((href) => {
      for (const a of document.querySelectorAll("a.ctree-link")) if (a.getAttribute("href") === href) { a.click(); return; }
    }, href);
    await navigation;
    const now = await frameNamed(page, "Main");
    const loaded = await now.evaluate(() => ({
      url: location.pathname, hasMain: !!document.querySelector(".page-main"),
      text: document.body ? document.body.innerText : "",
      numbers: document.querySelectorAll("td.num").length,
      alignedAddresses: Array.from(document.querySelectorAll("td.num"))
        .filter((td) => /^\d{1,3}(\.\d{1,3}){3}$/.test(td.textContent.trim())).length,
      // Chart images that did not load, or not at the size the page gives them.
      badCharts: Array.from(document.querySelectorAll("figure.chart img"))
        .filter((img) => !img.complete || img.naturalWidth !== parseInt(img.getAttribute("width"), 10) ||
                         img.naturalHeight !== parseInt(img.getAttribute("height"), 10))
        .map((img) => img.getAttribute("src") + " " + img.naturalWidth + "x" + img.naturalHeight) }));
    const pageName = href.split("#")[0];
    check(decodeURIComponent(loaded.url).endsWith(pageName.split("/").pop()), label + ": " + href + " loaded " + loaded.url);
    check(loaded.hasMain, label + ": " + href + " loads a report page");
    check(loaded.alignedAddresses === 0, label + ": " + href + " aligns no host address as a number");
    check(!/Top Hosts/.test(loaded.text) || loaded.numbers > 0, label + ": " + href + " aligns its numbers");
    check(loaded.badCharts.length === 0, label + ": " + href + " chart images load at their size: " + loaded.badCharts);
    if (narrow) {
      const layout = await now.evaluate(narrowLayout);
      check(layout.overflow <= 0, label + ": " + href + " is " + layout.overflow + " px wider than the screen");
      check(layout.unboxed.length === 0, label + ": " + href + " wide tables outside a scrolling box: " + layout.unboxed);
      check(layout.squeezed.length === 0, label + ": " + href + " column titles broken into many lines: " +
            layout.squeezed.slice(0, 5));
    }
    texts.push(loaded.text);
  }
  return { links, texts };
}

try {
  // The whole period: every page of the tree, with both tables filled.
  const whole = await open("index.htm");
  const { links, texts } = await walkTree(whole.page, "whole period");
  const all = texts.join("\n");
  check(new RegExp("Total Hits\\s+" + hits).test(all),
        "General Statistics shows the " + hits + " hits");
  check(all.includes("Total Unique IPs"), "General Statistics shows the unique IPs");
  check(all.includes("Top Hosts") && new RegExp("Total\\s+" + hits).test(all), "Hosts table with its Total row");

  for (const error of whole.errors) fail("whole period: " + error);
  await whole.context.close();

  // Every page on a narrow screen.
  const narrow = await open("index.htm", { width: 420, height: 820 });
  const narrowTree = await walkTree(narrow.page, "420 px", true);
  check(narrowTree.links.length === links.length, "420 px: the same contents (" + narrowTree.links.length + ")");
  for (const error of narrow.errors) fail("420 px: " + error);
  await narrow.context.close();

  // The period selector on the first page of the whole period.
  const start = await open("index.htm");
  const main = await frameNamed(start.page, "Main");
  await main.waitForSelector("select.DatePicker");
  const options = await main.$$eval("select.DatePicker option", (list) =>
    list.map((o) => ({ value: o.getAttribute("value"), text: o.textContent, selected: o.selected })));
  check(options.length >= minimumPeriods, "one option per time range, got " + options.length);
  check(options[0].selected && options[0].value === null, "the whole period is the selected first entry");
  const basePage = decodeURIComponent(await main.evaluate(() => location.pathname)).split("/").pop();
  for (let i = 1; i < options.length; i++)
    check(options[i].value && fs.existsSync(path.join(root, "index_files", options[i].value)),
          "period " + options[i].text + " links to an existing page: " + options[i].value);
  for (const error of start.errors) fail("whole period: " + error);
  await start.context.close();

  // Every later period, reached through the selector as a reader would.
  for (let i = 1; i < options.length; i++) {
    const report = await open("index.htm");
    const first = await frameNamed(report.page, "Main");
    await first.waitForSelector("select.DatePicker");
    const mainNav = first.waitForNavigation({ waitUntil: "load" });
    const tocNav = (await frameNamed(report.page, "TOC")).waitForNavigation({ waitUntil: "load" });
    await first.selectOption("select.DatePicker", { index: i });
    await mainNav;
    await tocNav;
    const label = "period " + options[i].text;
    const later = await frameNamed(report.page, "Main");
    const url = decodeURIComponent(await later.evaluate(() => location.pathname));
    check(url.endsWith("/" + options[i].value), label + ": selector opens " + options[i].value + ", got " + url);
    const laterOptions = await later.$$eval("select.DatePicker option", (list) =>
      list.map((o) => ({ value: o.getAttribute("value"), selected: o.selected })));
    check(laterOptions.length === options.length, label + ": same list of periods");
    check(laterOptions[i] && laterOptions[i].selected, label + ": its own entry is selected");
    check(laterOptions[0] && laterOptions[0].value === basePage, label + ": links back to the whole period's " + basePage);
    const tree = await walkTree(report.page, label);
    check(tree.links.length === links.length, label + ": the contents of the first period (" + tree.links.length + ")");
    for (const error of report.errors) fail(label + ": " + error);
    await report.context.close();
  }
} catch (error) {
  fail("unexpected: " + (error && error.stack ? error.stack : error));
} finally {
  await browser.close();
}

finish("analysis report browser checks passed");
