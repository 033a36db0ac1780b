// The page of sheet_tablet: the scan under a cross-hair, the cursor's keys, and what digitize makes
// of each report. Every request carries the run's token; the server does all the counting.
'use strict';

(function () {
  const token = document.body.dataset.token;
  const withToken = (path) => path + (path.includes('?') ? '&' : '?') + 'token=' + token;
  // Scan pixels (x right, y down) as Leaflet's simple coordinates (lat up): one unit a pixel.
  const toLatLng = (x, y) => L.latLng(-y, x);
  const toScan = (latlng) => ({ x: latlng.lng, y: -latlng.lat });
  const $ = (id) => document.getElementById(id);
  const cursorKey = /^[0-9A-F]$/;
  const largestCount = 99999;
  const countsPerInch = 1000;

  // A request's status and JSON answer; status 0 when sheet_tablet no longer answers (it ends
  // with digitize).
  async function api(method, path, body) {
    let response;
    try {
      response = await fetch(withToken(path), {
        method,
        headers: body ? { 'Content-Type': 'application/json' } : {},
        body: body ? JSON.stringify(body) : undefined,
        cache: 'no-store',
      });
    } catch (e) {
      return { status: 0, answer: { error: 'sheet_tablet does not answer: it ends when digitize closes the tablet port' } };
    }
    let answer = {};
    try { answer = await response.json(); } catch (e) { answer = { error: response.statusText }; }
    return { status: response.status, answer };
  }

  // Beeps as digitize sounds them, through Web Audio, one after another, when the operator wants
  // them: soft 800 Hz for 4 timer ticks, loud 3200 Hz for 9.1 ticks (a tick is 1/18.2 s).
  const tick = 1 / 18.2;
  const soft = { hz: 800, seconds: 4 * tick };
  const loud = { hz: 3200, seconds: 9.1 * tick };
  let audio = null;
  let beepsEnd = 0;
  function beep(tones) {
    if (!audio) return;
    for (const tone of tones) {
      const start = Math.max(audio.currentTime, beepsEnd);
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      oscillator.type = 'square';
      oscillator.frequency.value = tone.hz;
      gain.gain.value = 0.08;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start(start);
      oscillator.stop(start + tone.seconds);
      beepsEnd = start + tone.seconds;
    }
  }
  // The tones digitize sounds after a report: the soft beep always; after the corners and after a
  // feature's last point the loud beep for the next identifier (with the three closing beeps first).
  function tonesAfter(report, next) {
    if (report.role === 'corner' && report.index === 3) return [soft, loud];
    if (report.role === 'identifier' && report.index === 5 && next !== 'CAPTURE ENDED') return [soft, soft];
    if (report.role === 'last point' || report.role === 'closing point') return [soft, soft, soft, soft, loud];
    return [soft];
  }
  $('beeps').addEventListener('change', (event) => {
    if (event.target.checked && !audio) audio = new AudioContext();
  });

  const state = { scan: null, reports: [], next: '', port: 'waiting', cross: null, overlayShown: false };

  function showMessage(text) { $('message').textContent = text || ''; }

  function countsAt(point) {
    const x = Math.round(point.x * countsPerInch / state.scan.dpi_x);
    const y = Math.round((state.scan.height - point.y) * countsPerInch / state.scan.dpi_y);
    return { x, y, fits: x >= 0 && y >= 0 && x <= largestCount && y <= largestCount };
  }
  const five = (n) => String(n).padStart(5, '0');

  function showNext() {
    if (state.port === 'waiting') $('next').textContent = 'waiting for digitize to open the tablet port';
    else if (state.port === 'closed') $('next').textContent = 'digitize has closed the tablet port';
    else $('next').textContent = state.next;
  }

  async function sendReport(key) {
    if (!state.cross) return showMessage('move the cross-hair onto the scan first');
    const counts = countsAt(state.cross);
    if (!counts.fits) return showMessage('refused: the counts there would not fit five digits; nothing sent');
    const { status, answer } = await api('POST', '/api/report', { key, x: state.cross.x, y: state.cross.y });
    if (status !== 200) return showMessage(answer.error || 'not sent (' + status + ')');
    showMessage('');
    // Answers and the list may come back in any order: each report has its place by its number.
    state.reports[answer.number - 1] = answer;
    if (answer.number >= state.reports.length) state.next = answer.next;
    beep(tonesAfter(answer, answer.next));
    drawReports();
    showNext();
    if (state.reports.filter((r) => r && r.role === 'corner').length === 4 && !state.overlayShown) loadOverlay();
  }

  // The map, its tiles and the cross-hair.
  let map = null;
  const layers = { reports: null, graticule: null };
  const crosshair = document.createElement('div');

  function placeCrosshair() {
    if (!state.cross) { crosshair.style.display = 'none'; return; }
    const at = map.latLngToContainerPoint(toLatLng(state.cross.x, state.cross.y));
    crosshair.style.display = 'block';
    crosshair.style.transform = 'translate(' + at.x + 'px,' + at.y + 'px)';
    const counts = countsAt(state.cross);
    $('position').textContent = 'cross-hair: ' + state.cross.x.toFixed(1) + ', ' + state.cross.y.toFixed(1) +
      ' px  ' + (counts.fits ? five(counts.x) + ',' + five(counts.y) : 'beyond five digits');
  }

  function drawCrosshairElement(container) {
    crosshair.className = 'crosshair';
    crosshair.style.cssText = 'position:absolute;left:0;top:0;z-index:650;display:none;pointer-events:none';
    crosshair.innerHTML =
      '<svg width="61" height="61" style="position:absolute;left:-30.5px;top:-30.5px;overflow:visible">' +
      '<g stroke="#fff" stroke-width="3"><line x1="0" y1="30.5" x2="24" y2="30.5"/><line x1="37" y1="30.5" x2="61" y2="30.5"/>' +
      '<line x1="30.5" y1="0" x2="30.5" y2="24"/><line x1="30.5" y1="37" x2="30.5" y2="61"/></g>' +
      '<g stroke="#d00" stroke-width="1"><line x1="0" y1="30.5" x2="24" y2="30.5"/><line x1="37" y1="30.5" x2="61" y2="30.5"/>' +
      '<line x1="30.5" y1="0" x2="30.5" y2="24"/><line x1="30.5" y1="37" x2="30.5" y2="61"/></g>' +
      '<circle cx="30.5" cy="30.5" r="1.2" fill="#d00"/></svg>';
    container.appendChild(crosshair);
  }

  // The reports as digitize takes them: corner marks, features (a point, a line, a filled area),
  // and the feature being digitized as a line from its first outline point on.
  function drawReports() {
    layers.reports.clearLayers();
    const cornerNames = ['NW', 'SW', 'SE', 'NE'];
    let feature = [];
    const drawFeature = (points, closed, current) => {
      if (points.length === 0) return;
      const colour = current ? '#e60' : '#06c';
      const center = points[0];
      L.circleMarker(toLatLng(center.x, center.y), { radius: 5, color: colour, weight: 2, fillOpacity: 0.2 })
        .bindTooltip(center.identifier, { permanent: false }).addTo(layers.reports);
      const outline = points.slice(1).map((p) => toLatLng(p.x, p.y));
      for (const at of outline) L.circleMarker(at, { radius: 2.5, color: colour, weight: 1, fillOpacity: 1 }).addTo(layers.reports);
      if (closed && outline.length > 0) L.polygon(outline, { color: colour, weight: 2, fillOpacity: 0.25 }).addTo(layers.reports);
      else if (outline.length > 1) L.polyline(outline, { color: colour, weight: 2 }).addTo(layers.reports);
    };
    const list = $('reports');
    list.textContent = '';
    for (const report of state.reports) {
      if (!report) continue;  // an answer still on its way
      const item = document.createElement('li');
      item.textContent = report.key + five(report.count_x) + ',' + five(report.count_y) + '  ' + report.role +
        (report.role === 'corner' ? ' ' + cornerNames[report.index] : '') +
        (report.role === 'identifier' ? ' ' + report.index : '');
      list.insertBefore(item, list.firstChild);
      if (report.role === 'corner') {
        L.circleMarker(toLatLng(report.x, report.y), { radius: 6, color: '#a0a', weight: 2, fillOpacity: 0 })
          .bindTooltip(cornerNames[report.index], { permanent: true, direction: 'right', className: 'report-label' })
          .addTo(layers.reports);
      } else if (report.role === 'point' || report.role === 'last point' || report.role === 'closing point') {
        if (report.index === 1) feature = [];
        feature.push(report);
        if (report.role !== 'point') {
          drawFeature(feature, report.role === 'closing point', false);
          feature = [];
        }
      }
    }
    drawFeature(feature, false, true);
  }

  async function loadOverlay() {
    const interval = $('interval').value;
    const { status, answer } = await api('GET', '/api/overlay' + (interval ? '?interval=' + interval : ''));
    $('registration').hidden = false;
    layers.graticule.clearLayers();
    if (status !== 200) {
      $('check').textContent = answer.error || 'no registration yet';
      $('georeference').disabled = true;
      return;
    }
    state.overlayShown = true;
    $('georeference').disabled = false;
    $('check').textContent = answer.check.join('\n');
    for (const line of answer.lines) {
      L.polyline(line.points.map((p) => toLatLng(p[0], p[1])), { color: '#08f', weight: 1, interactive: false }).addTo(layers.graticule);
    }
  }

  async function refresh() {
    const { status, answer } = await api('GET', '/api/reports');
    if (status === 0 && state.port !== 'waiting') state.port = 'closed';
    if (status !== 200) return showNext();
    // The server's list only grows; a list that left before the page's last report came back is
    // shorter than the page's, and tells nothing new.
    const newer = answer.reports.length > state.reports.length;
    state.port = answer.port;
    if (answer.reports.length >= state.reports.length) state.next = answer.next;
    if (newer) {
      answer.reports.forEach((report) => { state.reports[report.number - 1] = report; });
      drawReports();
      if (state.reports.filter((r) => r && r.role === 'corner').length === 4 && !state.overlayShown) loadOverlay();
    }
    showNext();
  }

  async function start() {
    const { status, answer } = await api('GET', '/api/scan');
    if (status !== 200) return showMessage(answer.error || 'the scan cannot be shown');
    state.scan = answer;
    $('scan-name').textContent = answer.name + ' (' + answer.width + ' x ' + answer.height + ', ' + answer.dpi_x + ' dpi)';
    map = L.map('map', { crs: L.CRS.Simple, minZoom: answer.lowest_zoom - 1, maxZoom: answer.native_zoom + 4,
                          zoomSnap: 1, attributionControl: false, inertia: false });
    const bounds = L.latLngBounds(toLatLng(0, answer.height), toLatLng(answer.width, 0));
    L.tileLayer(withToken('/tiles/{z}/{x}/{y}.png'), {
      tileSize: answer.tile_size, minZoom: answer.lowest_zoom - 1, maxZoom: answer.native_zoom + 4,
      minNativeZoom: answer.lowest_zoom, maxNativeZoom: answer.native_zoom, bounds, noWrap: true,
    }).addTo(map);
    layers.graticule = L.layerGroup().addTo(map);
    layers.reports = L.layerGroup().addTo(map);
    map.fitBounds(bounds);
    drawCrosshairElement(map.getContainer());
    map.on('mousemove', (event) => { state.cross = toScan(event.latlng); placeCrosshair(); });
    map.on('move zoom viewreset', placeCrosshair);
    map.getContainer().focus();
    document.addEventListener('keydown', (event) => {
      if (event.repeat || event.ctrlKey || event.altKey || event.metaKey) return;
      // Keys typed into the interval list are its own; a ticked box or a pressed button keeps the keys.
      if (event.target instanceof HTMLSelectElement || (event.target instanceof HTMLInputElement && event.target.type !== 'checkbox')) return;
      const key = event.key.toUpperCase();
      if (!cursorKey.test(key)) return;
      event.preventDefault();
      sendReport(key);
    });
    for (const button of document.querySelectorAll('#keypad button')) {
      button.addEventListener('click', () => sendReport(button.dataset.key));
    }
    $('interval').addEventListener('change', loadOverlay);
    $('georeference').addEventListener('click', async () => {
      const { status: written, answer: result } = await api('POST', '/api/georeference');
      $('georeferenced').textContent = written === 200 ? 'written: ' + result.path : (result.error || 'not written');
    });
    await refresh();
    setInterval(refresh, 1000);
    window.sheetTablet = { map, toLatLng, state, ready: true };
  }

  start();
})();
