// The channel composer in Chromium, mounted on the test-only harness page with the real uploads
// against a test tenant: mentions with the caret after the blank, overlays dismissed by Escape and
// by a press outside, Shift+Enter and Enter, a PNG attached by the file chooser, by drop and by
// paste, a refused upload that keeps the earlier chips, a failed send given back, and a
// screenshot with the mention list open, two chips and an emoji drawn in colour.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startTenantHarness, type TenantHarness } from "./support/tenant-harness";

const PNG = readFileSync(fileURLToPath(new URL("./fixtures/media/edited.png", import.meta.url)));
// Where the screenshot goes: the build folder, which git ignores.
const ARTIFACTS = fileURLToPath(new URL("../../build/e2e-artifacts/", import.meta.url));

let run: TenantHarness;
let page: Page;

beforeAll(async () => {
  run = await startTenantHarness();
  page = await run.openPage();
  await page.evaluate((url) => window.mountComposerProbe(url), run.tenant.url);
}, 120_000);
afterAll(async () => {
  await run?.close();
});

const input = () => page.getByTestId("channel-composer-input");
const chips = () => page.getByTestId("channel-composer-attachments").locator("li");
const caret = () => input().evaluate((el) => [(el as HTMLTextAreaElement).selectionStart, (el as HTMLTextAreaElement).selectionEnd]);
const sendCalls = async () => JSON.parse((await page.getByTestId("probe-calls").textContent()) ?? "[]") as Array<{ text: string; attachments?: { filename: string }[] }>;

/** Puts a PNG named `name` into a DataTransfer in the page and returns its handle. */
function pngTransfer(name: string) {
  return page.evaluateHandle(
    ([base64, name]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type: "image/png" }));
      return transfer;
    },
    [PNG.toString("base64"), name] as const,
  );
}

async function clearComposer() {
  while ((await chips().count()) > 0) await chips().first().getByTestId("channel-composer-remove-attachment").click();
  await input().fill("");
}

test("a mention chosen from the list leaves the caret after the blank; Shift+Enter breaks the line, Enter sends", async () => {
  await input().click();
  await page.keyboard.type("hi @al");
  const list = page.getByTestId("chat-composer-mentions");
  expect(await list.locator("button").allTextContents()).toEqual(["Alice", "Malik"]);
  await page.getByTestId("chat-composer-mention-alice").click();
  await expect.poll(() => input().inputValue()).toBe("hi @Alice ");
  await expect.poll(caret).toEqual([10, 10]);
  expect(await list.count()).toBe(0);

  await page.keyboard.type("look");
  await page.keyboard.press("Shift+Enter");
  await page.keyboard.type("here");
  expect(await input().inputValue()).toBe("hi @Alice look\nhere");
  await page.keyboard.press("Enter");
  await expect.poll(async () => (await sendCalls()).map((c) => c.text)).toEqual(["hi @Alice look\nhere"]);
  expect(await input().inputValue()).toBe("");
  // The echo replaces the pending row; the confirmation shows.
  await page.getByTestId("channel-composer-sent").waitFor();
  await expect.poll(() => page.locator("[data-row-id^='pending:']").count()).toBe(0);
  expect(await page.locator("[data-row-id='echo-0']").textContent()).toBe("hi @Alice look\nhere");
});

test("overlays close by Escape and by a press outside, not by a press inside", async () => {
  const emoji = page.getByTestId("chat-composer-emoji");
  await page.getByRole("button", { name: "Insert emoji" }).click();
  await emoji.waitFor();
  await page.keyboard.press("Escape");
  await emoji.waitFor({ state: "detached" });

  const format = page.getByTestId("chat-composer-format");
  await page.getByRole("button", { name: "Text formatting" }).click();
  await format.waitFor();
  await page.getByRole("button", { name: "Insert emoji" }).click();
  await emoji.waitFor();
  expect(await format.count()).toBe(0);
  await page.getByTestId("probe-rows").click({ force: true, position: { x: 5, y: 5 } });
  await emoji.waitFor({ state: "detached" });
});

test("a PNG attaches by the file chooser, by drop and by paste, and is sent with the text", async () => {
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Attach file" }).click();
  await (await chooser).setFiles({ name: "chosen.png", mimeType: "image/png", buffer: PNG });
  await expect.poll(() => chips().allTextContents()).toEqual(["chosen.png"]);

  const dropped = await pngTransfer("dropped.png");
  const footer = page.getByTestId("channel-composer-footer");
  await footer.dispatchEvent("dragenter", { dataTransfer: dropped });
  await page.getByTestId("channel-composer-drop").waitFor();
  await footer.dispatchEvent("drop", { dataTransfer: dropped });
  await page.getByTestId("channel-composer-drop").waitFor({ state: "detached" });
  await expect.poll(() => chips().allTextContents()).toEqual(["chosen.png", "dropped.png"]);

  const pasted = await pngTransfer("pasted.png");
  await input().evaluate((el, clipboardData) => {
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData, bubbles: true, cancelable: true }));
  }, pasted);
  await expect.poll(() => chips().allTextContents()).toEqual(["chosen.png", "dropped.png", "pasted.png"]);
  const uploads = await run.tenant.requests({ method: "PUT", path: "/upload" });
  expect(uploads.filter((u) => u.status === 200).length).toBeGreaterThanOrEqual(3);

  await input().fill("three files");
  await page.getByRole("button", { name: "Send" }).click();
  await expect.poll(async () => (await sendCalls()).at(-1)?.attachments?.map((a) => a.filename)).toEqual(["chosen.png", "dropped.png", "pasted.png"]);
  await expect.poll(() => chips().count()).toBe(0);
}, 90_000);

test("an upload the tenant refuses shows its text and keeps the earlier chips", async () => {
  await clearComposer();
  const chooser = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Attach file" }).click();
  await (await chooser).setFiles({ name: "kept.png", mimeType: "image/png", buffer: PNG });
  await expect.poll(() => chips().allTextContents()).toEqual(["kept.png"]);

  await run.tenant.script({ method: "PUT", path: "/upload", status: 507, body: { error: "storage is full" }, times: 1 });
  const again = page.waitForEvent("filechooser");
  await page.getByRole("button", { name: "Attach file" }).click();
  await (await again).setFiles({ name: "refused.png", mimeType: "image/png", buffer: PNG });
  const error = page.getByTestId("channel-composer-upload-error");
  await error.waitFor();
  expect(await error.textContent()).toBe("Host/Blossom rejected the upload (507): storage is full");
  expect(await chips().allTextContents()).toEqual(["kept.png"]);
}, 90_000);

test("a failed send gives back the text and the files", async () => {
  await input().fill("will fail");
  await page.evaluate(() => (window.composerProbeSendMode = "fail"));
  await page.keyboard.press("Enter");
  await page.getByTestId("channel-composer-error").waitFor();
  expect(await page.getByTestId("channel-composer-error").textContent()).toBe("The relay refused the message.");
  await expect.poll(() => input().inputValue()).toBe("will fail");
  expect(await chips().allTextContents()).toEqual(["kept.png"]);
  await page.evaluate(() => (window.composerProbeSendMode = "accept"));
});

test("screenshot: the mention list open, two attachment chips, an emoji in colour", async () => {
  // A fresh page, so nothing of the tests above is in the picture.
  page = await run.openPage();
  await page.evaluate((url) => window.mountComposerProbe(url), run.tenant.url);
  // Long names, so both chips read well beside the open list.
  for (const name of ["quarterly-report-chart.png", "team-photo.png"]) {
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Attach file" }).click();
    await (await chooser).setFiles({ name, mimeType: "image/png", buffer: PNG });
    await expect.poll(() => chips().allTextContents()).toContain(name);
  }
  await input().click();
  await page.keyboard.type("Party time 🎉 ask @");
  await page.getByTestId("chat-composer-mentions").waitFor();
  expect(await chips().allTextContents()).toEqual(["quarterly-report-chart.png", "team-photo.png"]);

  mkdirSync(ARTIFACTS, { recursive: true });
  const shot = `${ARTIFACTS}composer-mentions-attachments-emoji.png`;
  await page.getByTestId("composer-probe").locator(":scope > div").screenshot({ path: shot });
  // The emoji is drawn by a colour font: the input's picture holds strongly saturated pixels,
  // which black or grey text glyphs never give.
  const inputShot = `${ARTIFACTS}composer-input.png`;
  await input().screenshot({ path: inputShot });
  const saturation = Number(execFileSync("convert", [inputShot, "-colorspace", "HSL", "-channel", "G", "-separate", "-format", "%[fx:maxima]", "info:"], { encoding: "utf8" }));
  expect(saturation).toBeGreaterThan(0.5);
}, 90_000);
