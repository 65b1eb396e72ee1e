// The update host in TLS mode: the scriptable release document, packages whole and cut off, the
// download page, CORS for a page of another origin, and a reset.
import assert from 'node:assert/strict';
import https from 'node:https';
import { createHash } from 'node:crypto';
import { describe, test } from 'node:test';
import { request, withTenant } from './helpers.mjs';

let tenant;
withTenant((t) => (tenant = t), { create: { host: 'downloads.tavrin.test' } });

const FEED = '/platform/latest.json';
const ORIGIN = { origin: 'http://127.0.0.1:5173' };
const release = (platforms) => ({ version: '0.4.0', notes: 'Fixes', pub_date: '2026-01-31T09:05:00Z', platforms });

// The bytes a client gets before the connection ends, and whether the body was whole.
function download(path) {
  return new Promise((resolve, reject) => {
    const req = https.request(
      { host: '127.0.0.1', port: tenant.port, servername: tenant.host, ca: tenant.caPem, path, headers: { host: tenant.host } },
      (res) => {
        const parts = [];
        let complete = false;
        res.on('data', (p) => parts.push(p));
        res.on('end', () => (complete = true));
        res.on('close', () => {
          resolve({ status: res.statusCode, length: Number(res.headers['content-length']), body: Buffer.concat(parts), complete: complete && res.complete });
        });
      },
    );
    req.on('error', reject);
    req.end();
  });
}

describe('update feed', () => {
  test('a fresh host has nothing newer: 204, with CORS for the page', async () => {
    const r = await request(tenant, FEED, { headers: ORIGIN });
    assert.equal(r.status, 204);
    assert.equal(r.body.length, 0);
    assert.equal(r.headers['access-control-allow-origin'], ORIGIN.origin);
    const preflight = await request(tenant, FEED, { method: 'OPTIONS', headers: { ...ORIGIN, 'access-control-request-headers': 'accept' } });
    assert.equal(preflight.status, 204);
    assert.match(preflight.headers['access-control-allow-headers'], /\baccept\b/);
  });

  test('document, status, text: each answered as scripted, until the next', async () => {
    const document = release({ 'linux-x86_64-appimage': { url: `${tenant.origin}/platform/Tavrin.AppImage`, signature: 'c2ln' } });
    const cases = [
      [{ document }, 200, (r) => assert.deepEqual(r.json, document)],
      [{ document: { version: '0.4.0' } }, 200, (r) => assert.deepEqual(r.json, { version: '0.4.0' })],
      [{ status: 500, body: { error: 'boom' } }, 500, (r) => assert.deepEqual(r.json, { error: 'boom' })],
      [{ text: '<html>not json' }, 200, (r) => assert.equal(r.text, '<html>not json')],
      [{ status: 204 }, 204, (r) => assert.equal(r.text, '')],
    ];
    for (const [answer, status, check] of cases) {
      await tenant.setUpdateFeed(answer);
      for (let i = 0; i < 2; i++) {
        const r = await request(tenant, FEED, { headers: ORIGIN });
        assert.equal(r.status, status, JSON.stringify(answer));
        assert.equal(r.headers['access-control-allow-origin'], ORIGIN.origin);
        check(r);
      }
    }
    assert.equal((await tenant.requests({ path: FEED })).length, 10);
  });

  test('bad scripts are refused with a reason', async () => {
    await assert.rejects(() => tenant.setUpdateFeed({}), /one of document, text or status/);
    await assert.rejects(() => tenant.setUpdateFeed({ status: 204, text: '' }), /one of document, text or status/);
    await assert.rejects(() => tenant.setUpdateFeed({ status: 99 }), /HTTP status/);
  });
});

describe('packages', () => {
  const bytes = Buffer.from('#!/bin/sh\necho new\n'.repeat(200));

  test('a package comes back byte for byte, listed on the download page', async () => {
    const info = await tenant.putUpdatePackage({ name: 'Tavrin_0.4.0_amd64.AppImage', base64: bytes.toString('base64') });
    assert.deepEqual(info, {
      name: 'Tavrin_0.4.0_amd64.AppImage',
      path: '/platform/Tavrin_0.4.0_amd64.AppImage',
      url: 'https://downloads.tavrin.test/platform/Tavrin_0.4.0_amd64.AppImage',
      size: bytes.length,
      sha256: createHash('sha256').update(bytes).digest('hex'),
    });
    const got = await download(info.path);
    assert.deepEqual([got.status, got.complete, got.body.equals(bytes)], [200, true, true]);
    const page = await request(tenant, '/platform/');
    assert.match(page.text, /href="\/platform\/Tavrin_0\.4\.0_amd64\.AppImage"/);
    assert.equal((await request(tenant, '/platform/missing.AppImage')).status, 404);
  });

  test('cut off: the whole length is announced and the connection ends after the first bytes', async () => {
    await tenant.putUpdatePackage({ name: 'cut.AppImage', base64: bytes.toString('base64'), cutAfter: 1000 });
    const got = await download('/platform/cut.AppImage');
    assert.equal(got.status, 200);
    assert.equal(got.length, bytes.length);
    assert.equal(got.complete, false);
    assert.ok(got.body.equals(bytes.subarray(0, 1000)), `got ${got.body.length} bytes`);
  });

  test('bad packages are refused; a reset forgets feed and packages', async () => {
    await assert.rejects(() => tenant.putUpdatePackage({ name: '../x', text: 'a' }), /package name/);
    await assert.rejects(() => tenant.putUpdatePackage({ name: 'latest.json', text: '{}' }), /package name/);
    await assert.rejects(() => tenant.putUpdatePackage({ name: 'a.deb' }), /base64 or text/);
    await assert.rejects(() => tenant.putUpdatePackage({ name: 'a.deb', text: 'ab', cutAfter: 2 }), /cutAfter/);
    await tenant.putUpdatePackage({ name: 'a.deb', text: 'deb' });
    await tenant.setUpdateFeed({ status: 500 });
    await tenant.reset();
    assert.deepEqual(await tenant.updates(), { feed: { status: 204 }, packages: [] });
  });
});
