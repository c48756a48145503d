// Opens the sample reports in headless Chromium and checks them as a reader
// would meet them: no script error in any frame, every contents link loads a
// page, column spans add up, hostile texts show as text and run nothing, and
// nothing is loaded from outside the report.
//
//   node check_report.mjs <folder written by make_sample_report> [screenshot folder]

import { check, fail, finish, launchChromium } from "./browser.mjs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const root = process.argv[2];
const shots = process.argv[3] || "";
if (!root) {
  console.error("usage: node check_report.mjs <report folder> [screenshot folder]");
  process.exit(2);
}


const browser = await launchChromium();

async function openReport(name, file, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport || { width: 1280, height: 860 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push("script error: " + error.message));
  page.on("console", (msg) => {
    if (msg.type() === "error") errors.push("console error: " + msg.text());
  });
  page.on("dialog", async (dialog) => {
    errors.push("dialog opened: " + dialog.message());
    await dialog.dismiss();
  });
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith("file://") && !url.startsWith("about:") && !url.startsWith("data:"))
      errors.push("outside request: " + url);
  });
  page.on("requestfailed", (request) => errors.push("failed request: " + request.url()));
  const url = pathToFileURL(path.join(root, name, file)).href;
  await page.goto(url, { waitUntil: "load" });
  return { context, page, errors, label: name };
}

// Checks of one loaded document (a frame or the page itself).
async function checkDocument(frame, label) {
  const result = await frame.evaluate(() => {
    const problems = [];
    if (window.__hostile !== undefined) problems.push("hostile script ran: " + window.__hostile);
    if (document.querySelector("img[src='x']")) problems.push("hostile <img> element exists");
    for (const element of document.querySelectorAll("*")) {
      for (const attribute of element.getAttributeNames()) {
        if (attribute.startsWith("on") && element.tagName !== "SELECT")
          problems.push("event attribute " + attribute + " on " + element.tagName);
      }
    }
    for (const table of document.querySelectorAll("table.report-table")) {
      const columns = parseInt(table.getAttribute("data-columns"), 10);
      for (const row of table.rows) {
        let sum = 0;
        for (const cell of row.cells) sum += cell.colSpan;
        if (sum !== columns)
          problems.push("row of '" + (table.caption ? table.caption.textContent : "") + "' spans " + sum +
                        " of " + columns + " columns");
      }
    }
    for (const bar of document.querySelectorAll(".bar")) {
      const full = parseInt(bar.style.width, 10);
      const filled = parseInt(bar.querySelector(".bar-fill").style.flexGrow, 10);
      const empty = parseInt(bar.querySelector(".bar-empty").style.flexGrow, 10);
      if (filled < 1 || empty < 0 || filled + empty !== full) problems.push("bar widths " + filled + "+" + empty);
    }
    // Chart images: loaded, and at the size the template gives them.
    const images = [];
    for (const img of document.querySelectorAll("img")) {
      const src = img.getAttribute("src") || "";
      if (!src.endsWith(".png") || src.includes("powered")) continue;
      const width = parseInt(img.getAttribute("width"), 10);
      const height = parseInt(img.getAttribute("height"), 10);
      if (!img.complete || img.naturalWidth === 0) problems.push("chart image " + src + " did not load");
      else if (img.naturalWidth !== width || img.naturalHeight !== height)
        problems.push("chart image " + src + " is " + img.naturalWidth + "x" + img.naturalHeight + ", the page says " +
                      width + "x" + height);
      images.push({ src, width, height, alt: img.getAttribute("alt") });
    }
    return { problems, images, text: document.body ? document.body.innerText : "", title: document.title };
  });
  for (const problem of result.problems) fail(label + ": " + problem);
  return result;
}

function checkHostileText(text, label) {
  check(text.includes("\"><img src=x onerror=\"window.__hostile=1\">"), label + ": attribute breaker shown as text");
  check(text.includes("</script><script>window.__hostile=2</script>"), label + ": script end shown as text");
  check(text.includes("Tom's \"quoted\" page"), label + ": quotes shown as text");
  check(text.includes("C:\\logs\\new\\\"x\\"), label + ": backslashes shown as text");
  check(text.includes("caf\u00e9 \u00ff\u00fe bytes"), label + ": invalid UTF-8 shown as repaired text");
  check(text.includes("%CellWidthParam% stays text"), label + ": placeholder-like cell text kept");
}

// The sample reports draw five charts (style 1: 900 by 300 pixels) and one
// chart without points, which shows no image.
function checkCharts(images, label) {
  check(images.length === 5, label + ": five chart images, got " + images.join(", "));
  check(images.every((image) => image.endsWith(" 900x300")), label + ": charts at the template's wide size");
  check(!images.some((image) => image.includes("No_Points")), label + ": a chart without points shows no image");
}

async function frameNamed(page, name) {
  for (let i = 0; i < 50; i++) {
    const frame = page.frame({ name });
    if (frame) return frame;
    await page.waitForTimeout(20);
  }
  throw new Error("no frame " + name);
}

async function checkMultiPage(name, screenshot) {
  const report = await openReport(name, "index.htm");
  const { page } = report;
  const toc = await frameNamed(page, "TOC");
  const main = await frameNamed(page, "Main");
  try {
    await toc.waitForSelector(".ctree a.ctree-link", { timeout: 5000 });
  } catch (error) {
    throw new Error(name + ": the contents tree did not appear; " + report.errors.join("; "));
  }
  await checkDocument(toc, name + " contents");
  const links = await toc.$$eval("a.ctree-link", (anchors) =>
    anchors.map((a) => ({ href: a.getAttribute("href"), target: a.getAttribute("target"), text: a.textContent })));
  check(links.length > 0, name + ": contents tree has links");
  const tocText = await toc.evaluate(() => document.body.innerText);
  check(tocText.includes("\"><img src=x onerror="), name + ": hostile category title shown as text in the tree");

  let allText = "";
  const images = new Set();
  for (const link of links) {
    check(link.target === "Main", name + ": link " + link.href + " targets Main");
    // Open closed parents so that the link can be clicked as a reader would.
    await toc.evaluate((href) => {
      for (const a of document.querySelectorAll("a.ctree-link")) {
        if (a.getAttribute("href") !== href) continue;
        let li = a.closest("li.ctree-node").parentElement.closest("li.ctree-node");
        while (li) {
          if (!li.classList.contains("open")) li.querySelector(":scope > .ctree-row > .ctree-toggle").click();
          li = li.parentElement.closest("li.ctree-node");
        }
      }
    }, link.href);
    const navigation = main.waitForNavigation({ waitUntil: "load" }).catch(() => null);
    await toc.evaluate((href) => {
      for (const a of document.querySelectorAll("a.ctree-link")) if (a.getAttribute("href") === href) { a.click(); return; }
    }, link.href);
    await navigation;
    const mainFrame = await frameNamed(page, "Main");
    const loaded = await mainFrame.evaluate(() => ({ url: location.pathname + location.hash, hasMain: !!document.querySelector(".page-main") }));
    const pageName = link.href.split("#")[0];
    check(decodeURIComponent(loaded.url).includes(pageName), name + ": link " + link.href + " loaded " + loaded.url);
    check(loaded.hasMain, name + ": link " + link.href + " loads a report page");
    if (link.href.includes("#")) {
      const id = link.href.split("#")[1];
      const found = await mainFrame.evaluate((id) => !!document.getElementById(id), id);
      check(found, name + ": anchor " + id + " exists");
    }
    const result = await checkDocument(mainFrame, name + " " + pageName);
    allText += result.text + "\n";
    for (const image of result.images) images.add(image.src + " " + image.width + "x" + image.height);
  }
  checkHostileText(allText, name);
  checkCharts([...images], name);

  // Toggles open and close nodes; opening one closes its open siblings.
  const toggles = await toc.$$(".ctree-node.top.has-children > .ctree-row > .ctree-toggle");
  if (toggles.length >= 2) {
    await toggles[0].click();
    await toggles[1].click();
    const open = await toc.$$eval(".ctree-node.top.open", (nodes) => nodes.length);
    check(open === 1, name + ": one top-level node open after two toggles (auto-close), got " + open);
  }
  if (screenshot) {
    await page.screenshot({ path: path.join(shots, name + ".png") });
    // The page with the bar table, as a reader would open it from the tree.
    const navigation = main.waitForNavigation({ waitUntil: "load" }).catch(() => null);
    await toc.evaluate(() => {
      for (const a of document.querySelectorAll("a.ctree-link")) if (/Pages?\.htm/.test(a.getAttribute("href"))) { a.click(); return; }
    });
    await navigation;
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(shots, name + "-pages.png") });
    // The page with the time charts.
    const toActivity = main.waitForNavigation({ waitUntil: "load" }).catch(() => null);
    await toc.evaluate(() => {
      for (const a of document.querySelectorAll("a.ctree-link")) if (/Activity\.htm/.test(a.getAttribute("href"))) { a.click(); return; }
    });
    await toActivity;
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(shots, name + "-charts.png") });
  }
  for (const error of report.errors) fail(name + ": " + error);
  return report;
}

async function checkPeriodPicker(name) {
  const report = await openReport(name, "index.htm");
  const { page } = report;
  const main = await frameNamed(page, "Main");
  await main.waitForSelector("select.DatePicker");
  const navigation = main.waitForNavigation({ waitUntil: "load" });
  const tocNavigation = (await frameNamed(page, "TOC")).waitForNavigation({ waitUntil: "load" });
  await main.selectOption("select.DatePicker", { index: 1 });
  await navigation;
  await tocNavigation;
  const mainNow = await frameNamed(page, "Main");
  const tocNow = await frameNamed(page, "TOC");
  const mainUrl = await mainNow.evaluate(() => location.pathname);
  const tocUrl = await tocNow.evaluate(() => location.pathname + location.search);
  check(/Last7Days-[^/]+\.htm$/.test(mainUrl), name + ": period picker opens the later period's page, got " + mainUrl);
  check(/Last7Days-TOC\.htm\?Last7Days-/.test(tocUrl), name + ": period picker reloads the contents, got " + tocUrl);
  await tocNow.waitForSelector(".ctree a.ctree-link");
  const selected = await tocNow.$$eval("a.ctree-link.selected", (links) => links.map((a) => a.getAttribute("href")));
  check(selected.length === 1 && mainUrl.endsWith(selected[0]), name + ": the tree marks the shown page: " + selected);
  await checkDocument(tocNow, name + " later contents");
  await checkDocument(mainNow, name + " later page");
  for (const error of report.errors) fail(name + " periods: " + error);
  await report.context.close();
}

async function checkSinglePage(name, screenshot) {
  const report = await openReport(name, "index.htm");
  const result = await checkDocument(report.page, name);
  checkHostileText(result.text, name);
  checkCharts(result.images.map((image) => image.src + " " + image.width + "x" + image.height), name);
  check((await report.page.$$("article.category")).length >= 4, name + ": categories written");
  // The list of categories leads to each of them.
  const targets = await report.page.$$eval(".page-contents a", (links) =>
    links.map((a) => !!document.getElementById(decodeURIComponent(a.getAttribute("href").substring(1)))));
  check(targets.length >= 4 && targets.every(Boolean), name + ": category list links to every category");
  const css = await report.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  check(css === "rgb(244, 246, 249)", name + ": style sheet loaded, background " + css);
  if (screenshot) await report.page.screenshot({ path: path.join(shots, name + ".png"), fullPage: false });
  for (const error of report.errors) fail(name + ": " + error);
  await report.context.close();
}

try {
  const first = await checkMultiPage("multi-category", !!shots);
  await first.context.close();
  const second = await checkMultiPage("multi-section", !!shots);
  await second.context.close();
  await checkPeriodPicker("multi-section");
  await checkSinglePage("single", !!shots);
  // On a narrow screen no page is wider than the screen: wide tables scroll
  // inside their own box.
  const narrow = await openReport("multi-category", "index.htm", { viewport: { width: 420, height: 820 } });
  const narrowToc = await frameNamed(narrow.page, "TOC");
  await narrowToc.waitForSelector(".ctree a.ctree-link");
  const pages = await narrowToc.$$eval(".ctree-node.top > .ctree-row > a.ctree-link", (links) =>
    links.map((a) => a.getAttribute("href")));
  for (const href of pages) {
    const main = await frameNamed(narrow.page, "Main");
    const navigation = main.waitForNavigation({ waitUntil: "load" }).catch(() => null);
    await narrowToc.evaluate((href) => {
      for (const a of document.querySelectorAll("a.ctree-link")) if (a.getAttribute("href") === href) { a.click(); return; }
    }, href);
    await navigation;
    const widths = await (await frameNamed(narrow.page, "Main")).evaluate(() =>
      [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
    check(widths[0] <= widths[1], "narrow screen: " + href + " is " + widths[0] + " wide in " + widths[1]);
  }
  if (shots) await narrow.page.screenshot({ path: path.join(shots, "narrow.png") });
  for (const error of narrow.errors) fail("narrow screen: " + error);
  await narrow.context.close();
} catch (error) {
  fail("unexpected: " + (error && error.stack ? error.stack : error));
} finally {
  await browser.close();
}

finish("browser checks passed");
