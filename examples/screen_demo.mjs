// The screen tablet's page driven as an operator drives it, in headless Chromium: the mouse moves
// the cross-hair (dragging the scan into view where needed), and each key is pressed on the
// keyboard or on the page's keypad. The tests use the same moves.
//
//   NPM_DIR=<folder with playwright-core> node screen_demo.mjs ADDRESS KEYS PICTURE
// presses the keys of KEYS (lines "key x y", scan pixels) on the page at ADDRESS, takes the picture
// PICTURE of the page before the last five presses (the stop identifier), and prints the reports.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const hangGuardMs = 60_000;

// playwright-core from the folder npm installed it in (the build tree's screen/npm).
export function playwright() {
  return createRequire(path.join(process.env.NPM_DIR, 'package.json'))('playwright-core');
}

// The screen position (page pixels) of scan position (x, y), after panning the map by dragging it
// until that position is well inside the view.
export async function screenPointOf(page, x, y) {
  for (let pass = 0; pass < 40; pass++) {
    const at = await page.evaluate(([sx, sy]) => {
      const t = window.sheetTablet;
      const point = t.map.latLngToContainerPoint(t.toLatLng(sx, sy));
      const box = t.map.getContainer().getBoundingClientRect();
      return { x: point.x + box.left, y: point.y + box.top, left: box.left, top: box.top, width: box.width, height: box.height };
    }, [x, y]);
    const margin = 60;
    if (at.x > at.left + margin && at.x < at.left + at.width - margin && at.y > at.top + margin && at.y < at.top + at.height - margin)
      return at;
    // Drag from the middle of the view towards where the point should come, at most 300 pixels a pass.
    const cx = at.left + at.width / 2, cy = at.top + at.height / 2;
    const dx = Math.max(-300, Math.min(300, cx - at.x)), dy = Math.max(-300, Math.min(300, cy - at.y));
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + dx / 2, cy + dy / 2, { steps: 4 });
    await page.mouse.move(cx + dx, cy + dy, { steps: 4 });
    await page.mouse.up();
    await page.waitForTimeout(50);
  }
  throw new Error(`cannot bring ${x},${y} into view`);
}

// Moves the cross-hair onto scan position (x, y) with the mouse; the position the page took.
export async function crossHairTo(page, x, y) {
  const at = await screenPointOf(page, x, y);
  await page.mouse.move(at.x, at.y, { steps: 3 });
  return page.evaluate(() => ({ ...window.sheetTablet.state.cross }));
}

// Reports the page has, counted once none is still on its way.
export async function reportCount(page) {
  return page.evaluate(() => window.sheetTablet.state.reports.filter(Boolean).length);
}

// Presses `key` at the cross-hair, on the keyboard or on the page's keypad, and waits for the report.
export async function press(page, key, how) {
  const before = await reportCount(page);
  if (how === 'keypad') {
    // The cross-hair stays where the mouse left the scan.
    const button = page.locator(`#keypad button[data-key="${key}"]`);
    const box = await button.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 1, { steps: 1 });
    await button.click();
  } else {
    await page.keyboard.press(key.toLowerCase());
  }
  await page.waitForFunction((n) => window.sheetTablet.state.reports.filter(Boolean).length > n, before, { timeout: hangGuardMs });
}

// Opens the page and zooms in with the wheel until a scan pixel is two screen pixels or more.
export async function openPage(browser, address) {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.goto(address);
  await page.waitForFunction(() => window.sheetTablet && window.sheetTablet.ready, null, { timeout: hangGuardMs });
  return page;
}

export async function zoomIn(page) {
  for (let i = 0; i < 8 && await page.evaluate(() => window.sheetTablet.map.getZoom()) < 1; i++) {
    await page.mouse.move(600, 400);
    await page.mouse.wheel(0, -60);
    await page.waitForTimeout(400);
  }
  return page.evaluate(() => window.sheetTablet.map.getZoom());
}

async function main([address, keysFile, picture]) {
  const presses = fs.readFileSync(keysFile, 'utf8').split('\n').filter((line) => line && !line.startsWith('#'))
    .map((line) => { const [key, x, y] = line.split(/\s+/); return { key, x: +x, y: +y }; });
  const { chromium } = playwright();
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const page = await openPage(browser, address);
    await page.waitForFunction(() => document.getElementById('next').textContent === 'NORTHWEST CORNER', null, { timeout: hangGuardMs });
    await zoomIn(page);
    for (const [i, { key, x, y }] of presses.entries()) {
      if (i === presses.length - 5) {
        // The whole sheet with its graticule and features, then the stop identifier.
        await page.evaluate(() => window.sheetTablet.map.setView(window.sheetTablet.toLatLng(560, 629), -1, { animate: false }));
        await crossHairTo(page, 560, 560);
        await page.waitForFunction(() => [...document.querySelectorAll('img.leaflet-tile')].every((t) => t.complete && t.classList.contains('leaflet-tile-loaded')),
          null, { timeout: hangGuardMs });
        await page.waitForTimeout(600);  // the tiles' fade
        await page.screenshot({ path: picture });
      }
      await crossHairTo(page, x, y);
      await press(page, key, i % 3 === 0 ? 'keypad' : 'keyboard');
    }
    const reports = await page.evaluate(() => window.sheetTablet.state.reports);
    for (const r of reports) console.log(`${r.key}${String(r.count_x).padStart(5, '0')},${String(r.count_y).padStart(5, '0')}  ${r.role}`);
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main(process.argv.slice(2));
