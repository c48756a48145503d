// What the browser checks share: headless Chromium started as this machine
// needs it, and a list of failed checks that decides the exit code.

import { chromium } from "playwright-core";

// Playwright starts Chromium with a new, empty profile folder of its own; the
// switches keep it off the network it has no business with.
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export const failures = [];

export function fail(message) {
  failures.push(message);
  console.error("FAIL: " + message);
}

export function check(condition, message) {
  if (!condition) fail(message);
}

// Ends the process: 1 when a check failed, else 0 after the success line.
export function finish(successLine) {
  if (failures.length) {
    console.error(failures.length + " check(s) failed");
    process.exit(1);
  }
  console.log(successLine);
}
