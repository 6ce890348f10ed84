// The browser build's figures on this machine's Chromium (software WebGL): download size (raw and
// gzip), the time from opening the page to the menu, and the gameplay view's frames per second beside
// a reference scene (400 lit, instanced boxes) drawn alone in a page of the same size.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { requireBuild, serveFiles, launch, openContext, GamePage, WEB_DIR } = require('../../tests/web/game_page');

const REFERENCE = `<canvas id="c" style="position:fixed;left:0;top:0;width:100vw;height:100vh"></canvas><script>
const c = document.getElementById('c'); c.width = innerWidth; c.height = innerHeight;
const gl = c.getContext('webgl2');
const vs = '#version 300 es\\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n; uniform mat4 m; uniform float t;' +
  'out vec3 vn; void main(){ int i = gl_InstanceID; vec3 o = vec3(float(i % 20) - 9.5, 0.0, float(i / 20) * 2.0 + 4.0);' +
  'float a = t + float(i); mat3 r = mat3(cos(a),0.,-sin(a), 0.,1.,0., sin(a),0.,cos(a)); vn = r * n;' +
  'gl_Position = m * vec4(r * p * 0.6 + o + vec3(0.0, -1.5, 0.0), 1.0); }';
const fs = '#version 300 es\\nprecision highp float; in vec3 vn; out vec4 o;' +
  'void main(){ float l = max(dot(normalize(vn), normalize(vec3(0.4, 0.8, -0.4))), 0.0); o = vec4(vec3(0.2) + vec3(0.9, 0.5, 0.2) * l, 1.0); }';
function sh(k, s) { const x = gl.createShader(k); gl.shaderSource(x, s); gl.compileShader(x); return x; }
const pr = gl.createProgram(); gl.attachShader(pr, sh(gl.VERTEX_SHADER, vs)); gl.attachShader(pr, sh(gl.FRAGMENT_SHADER, fs)); gl.linkProgram(pr);
const v = []; const faces = [[0,0,1],[0,0,-1],[0,1,0],[0,-1,0],[1,0,0],[-1,0,0]];
for (const f of faces) { const [a,b,cc] = f; const u = a ? [0,1,0] : [1,0,0]; const w = [f[1]*u[2]-f[2]*u[1], f[2]*u[0]-f[0]*u[2], f[0]*u[1]-f[1]*u[0]];
  const q = (s, t2) => [a + s*u[0] + t2*w[0], b + s*u[1] + t2*w[1], cc + s*u[2] + t2*w[2], a, b, cc];
  for (const [s, t2] of [[-1,-1],[1,-1],[1,1],[-1,-1],[1,1],[-1,1]]) v.push(...q(s, t2)); }
const buf = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, buf); gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(v), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 24, 0);
gl.enableVertexAttribArray(1); gl.vertexAttribPointer(1, 3, gl.FLOAT, false, 24, 12);
gl.useProgram(pr); gl.enable(gl.DEPTH_TEST);
const asp = c.width / c.height, f = 1 / Math.tan(0.5), near = 0.1, far = 100;
gl.uniformMatrix4fv(gl.getUniformLocation(pr, 'm'), false, [f/asp,0,0,0, 0,f,0,0, 0,0,(far+near)/(far-near),1, 0,0,-2*far*near/(far-near),0]);
const tl = gl.getUniformLocation(pr, 't');
window.frames = 0;
function draw(ts) { gl.viewport(0, 0, c.width, c.height); gl.clearColor(0.5, 0.7, 0.9, 1); gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  gl.uniform1f(tl, ts / 1000); gl.drawArraysInstanced(gl.TRIANGLES, 0, 36, 400); window.frames++; requestAnimationFrame(draw); }
requestAnimationFrame(draw);
</script>`;

// Frames the page shows in `ms` (counted by the page's own animation frames).
async function framesPerSecond(page, ms) {
  const frames = await page.evaluate((wait) => new Promise((resolve) => {
    let n = 0; const end = performance.now() + wait;
    const tick = () => { n++; if (performance.now() < end) requestAnimationFrame(tick); else resolve(n); };
    requestAnimationFrame(tick);
  }), ms);
  return frames / (ms / 1000);
}

(async () => {
  requireBuild();
  for (const f of ['tolvan-rider.wasm', 'tolvan-rider.data', 'tolvan-rider.js', 'index.html']) {
    const bytes = fs.readFileSync(path.join(WEB_DIR, f));
    console.log(`${f}: ${(bytes.length / 1048576).toFixed(2)} MiB, gzip ${(zlib.gzipSync(bytes, { level: 6 }).length / 1048576).toFixed(2)} MiB`);
  }
  const server = await serveFiles();
  const browser = await launch();
  const base = `http://127.0.0.1:${server.address().port}/index.html?args=--seed%207`;
  try {
    for (const [w, h] of [[390, 844], [844, 390]]) {
      const context = await openContext(browser, w, h, true);
      const opened = Date.now();
      const game = await GamePage.open(context, base);
      await game.orient(0, 0, 0);
      await game.waitForElement('MainMenu/AgeGate/Panel/AgeSlider', 120000);
      const toMenu = (Date.now() - opened) / 1000;
      await game.tap('MainMenu/AgeGate/Panel/AgeSlider', 0.6, 0.5);
      await game.waitFor('an age chosen', (st) => GamePage.element(st, 'MainMenu/AgeGate/Panel/AgeSlider').value > 0);
      await game.tap('MainMenu/AgeGate/Panel/Confirm');
      await game.waitFor('the menu', (st) => !GamePage.element(st, 'MainMenu/AgeGate'));
      await game.page.waitForTimeout(500);
      await game.tap('MainMenu/TapToPlay');
      await game.waitFor('riding', (s) => s.rider && s.rider.speed > 0 && !!GamePage.element(s, 'HUD/Running'));
      const gameplay = await framesPerSecond(game.page, 4000);
      await context.close();

      const refContext = await openContext(browser, w, h, true);
      const ref = await refContext.newPage();
      await ref.setContent(REFERENCE);
      await ref.waitForTimeout(500);
      const reference = await framesPerSecond(ref, 4000);
      await refContext.close();
      console.log(`${w}x${h}: page open to menu ${toMenu.toFixed(2)} s; gameplay ${gameplay.toFixed(1)} fps, reference scene ` +
        `${reference.toFixed(1)} fps, ratio ${(gameplay / reference).toFixed(2)}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
