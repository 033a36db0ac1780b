// The page in a real headless Chromium: a synthetic scan digitized through the page and digitize by
// mouse and keyboard (pan, zoom, the four corners, a point, a line, an area), with the files then
// made again by tablet_sim from the same counts; and the page's own refusal of a position beyond
// five digits.
//
//   SHEET_TABLET=... DIGITIZE=... TABLET_SIM=... NPM_DIR=... node tablet_page_test.mjs
// Exits 77 (a skip) with the reason when no Chromium is installed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const testdata = path.join(here, '..', 'testdata');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(chromiumPath)) {
  console.log(`SKIP: no Chromium at ${chromiumPath} (install the browser group: MAPSHEET_DEPS=browser tools/install_deps.sh)`);
  process.exit(77);
}
const { crossHairTo, hangGuardMs, openPage, playwright, press, reportCount, zoomIn } =
  await import(path.join(here, '..', '..', 'examples', 'screen_demo.mjs'));
const { chromium } = playwright();
const scanHeight = 1258;
const dpi = 50;

const corners = fs.readFileSync(path.join(testdata, 'sheet.corners'), 'utf8').split('\n')
  .filter((line) => line && !line.startsWith('#'))
  .map((line) => { const [name, x, y, typed] = line.split(/\s+/); return { name, x: +x, y: +y, typed }; });
const answers = (base) => [base, 'Y', ...corners.map((c) => c.typed), ''].join('\n');

function scratch() { return fs.mkdtempSync(path.join(os.tmpdir(), 'sheet-tablet-page-')); }

function makeScan(folder) {
  const scan = path.join(folder, 'sheet.tif');
  const made = spawnSync('bash', [path.join(testdata, 'make_sheet_scan.sh'), scan], { stdio: 'inherit' });
  assert.equal(made.status, 0);
  return scan;
}

// Starts `sheet_tablet SCAN -- digitize` in `folder` (answers on standard input, the screen and the
// two lines of sheet_tablet in files) and resolves with the page's address once it is printed.
function startWrapped(folder, scan) {
  fs.writeFileSync(path.join(folder, 'answers.txt'), answers('SHEET'));
  const child = spawn('bash', ['-c', `"${process.env.SHEET_TABLET}" "${scan}" -- "${process.env.DIGITIZE}" < answers.txt > screen.txt 2> tablet.txt`],
    { cwd: folder, env: { ...process.env, MAPSHEET_SOUND: 'none', MAPSHEET_LPT1: 'printer.log' } });
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const address = new Promise((resolve, reject) => {
    const started = Date.now();
    const look = () => {
      const said = fs.existsSync(path.join(folder, 'tablet.txt')) ? fs.readFileSync(path.join(folder, 'tablet.txt'), 'utf8') : '';
      const found = said.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (found) return resolve(found[0]);
      if (Date.now() - started > hangGuardMs) return reject(new Error('no address: ' + said));
      setTimeout(look, 50);
    };
    look();
  });
  return { child, ended, address };
}

// digitize again in `folder`, its tablet tablet_sim sending `reports` (key and counts).
async function digitizeWithTabletSim(folder, reports) {
  const script = reports.map((r) => r.key + String(r.count_x).padStart(5, '0') + ',' + String(r.count_y).padStart(5, '0')).join('\n') + '\n';
  fs.writeFileSync(path.join(folder, 'tablet.txt'), script);
  fs.writeFileSync(path.join(folder, 'answers.txt'), answers('SHEET'));
  const simulator = spawn(process.env.TABLET_SIM, ['tablet.txt'], { cwd: folder });
  const terminal = await new Promise((resolve) => {
    let out = '';
    simulator.stdout.on('data', (chunk) => { out += chunk; if (out.includes('\n')) resolve(out.split('\n')[0]); });
  });
  const digitize = spawnSync('bash', ['-c', `"${process.env.DIGITIZE}" < answers.txt > screen.txt`], {
    cwd: folder, env: { ...process.env, MAPSHEET_COM2: terminal, MAPSHEET_SOUND: 'none', MAPSHEET_LPT1: 'printer.log' },
    timeout: hangGuardMs,
  });
  simulator.kill();
  assert.equal(digitize.status, 0, fs.readFileSync(path.join(folder, 'screen.txt'), 'utf8'));
}

test('a sheet digitized on the page makes the files tablet_sim makes with the same counts', async () => {
  const folder = scratch(), reference = scratch();
  const scan = makeScan(folder);
  const run = startWrapped(folder, scan);
  const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
  try {
    const page = await openPage(browser, await run.address);
    const pageErrors = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.waitForFunction(() => document.getElementById('next').textContent === 'NORTHWEST CORNER', null, { timeout: hangGuardMs });
    await page.locator('#beeps').check();

    // A position left of the scan would need a negative X count: refused on the page, nothing sent.
    const left = await page.evaluate(() => {
      const t = window.sheetTablet;
      const box = t.map.getContainer().getBoundingClientRect();
      const edge = t.map.latLngToContainerPoint(t.toLatLng(0, 600));
      return { x: box.left + edge.x - 20, y: box.top + edge.y };
    });
    await page.mouse.move(left.x, left.y);
    await page.keyboard.press('1');
    assert.match(await page.textContent('#message'), /refused/);
    assert.equal(await reportCount(page), 0);

    // Zoom in with the wheel until each scan pixel is two screen pixels or more; the map is then
    // panned by dragging to each position.
    const zoom = await zoomIn(page);
    assert.ok(zoom >= 1 && zoom <= 2, `zoom ${zoom}`);

    const sent = [];
    for (const corner of corners) {
      sent.push(await crossHairTo(page, corner.x, corner.y));
      await press(page, '1', 'keyboard');
    }
    // Each report carries the counts of the cross-hair's position, and those lie within a scan
    // pixel (20 counts) of the known corners.
    const reports = await page.evaluate(() => window.sheetTablet.state.reports);
    corners.forEach((corner, i) => {
      assert.equal(reports[i].count_x, Math.round(sent[i].x * 1000 / dpi), corner.name);
      assert.equal(reports[i].count_y, Math.round((scanHeight - sent[i].y) * 1000 / dpi), corner.name);
      assert.ok(Math.abs(reports[i].count_x - corner.x * 1000 / dpi) <= 20, `${corner.name} X ${reports[i].count_x}`);
      assert.ok(Math.abs(reports[i].count_y - (scanHeight - corner.y) * 1000 / dpi) <= 20, `${corner.name} Y ${reports[i].count_y}`);
    });
    // The graticule and digitize's registration check come once the corners are in.
    await page.waitForFunction(() => /NE CORNER CLOSES WITHIN/.test(document.getElementById('check').textContent), null, { timeout: hangGuardMs });
    assert.match(await page.textContent('#next'), /IDENTIFIER KEY 1 OF 5/);

    const identifier = async (digits, how) => { for (const key of digits) await press(page, key, how); };
    // A spring: one point, by keyboard.
    await identifier('10001', 'keypad');
    await crossHairTo(page, 718.5, 288.65);
    await press(page, '1', 'keyboard');
    // A stream: its center, then four points, the last with key 1, on the keypad.
    await identifier('20002', 'keyboard');
    for (const [x, y, key] of [[409, 878.5, '0'], [146, 968, '0'], [278, 855, 'A'], [541, 742.8, '0'], [672.5, 686.7, '1']]) {
      await crossHairTo(page, x, y);
      await press(page, key, 'keypad');
    }
    // A pond: its center, then its outline, closed with key 2.
    await identifier('30003', 'keyboard');
    for (const [x, y, key] of [[317.5, 480, '0'], [376.4, 491.5, '0'], [350.4, 451.9, '0'], [324.3, 445.6, '0'], [290, 470, '2']]) {
      await crossHairTo(page, x, y);
      await press(page, key, 'keyboard');
    }
    // The area is drawn filled on the page.
    assert.ok(await page.evaluate(() => [...document.querySelectorAll('#map path')].some((p) => p.getAttribute('fill-opacity') === '0.25')));
    await identifier('99999', 'keyboard');
    const all = await page.evaluate(() => window.sheetTablet.state.reports);
    assert.equal(all.length, 4 + 5 + 1 + 5 + 5 + 5 + 5 + 5);
    all.forEach((report, i) => assert.equal(report.number, i + 1));
    assert.equal(all.at(-1).identifier, '99999');
    assert.equal(await run.ended, 0, fs.readFileSync(path.join(folder, 'tablet.txt'), 'utf8'));
    assert.deepEqual(pageErrors, []);

    await digitizeWithTabletSim(reference, all);
    for (const name of ['SHEET.PNT', 'SHEET.SAF', 'SHEET.DEF', 'printer.log']) {
      const ours = fs.readFileSync(path.join(folder, name), 'latin1');
      assert.ok(ours.length > 0, name);
      assert.equal(ours, fs.readFileSync(path.join(reference, name), 'latin1'), name);
    }
    assert.match(fs.readFileSync(path.join(folder, 'printer.log'), 'latin1'), /AREA =/);
  } finally {
    await browser.close();
    run.child.kill();
    fs.rmSync(folder, { recursive: true, force: true });
    fs.rmSync(reference, { recursive: true, force: true });
  }
});
