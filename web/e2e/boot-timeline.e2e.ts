import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBuiltPage, type BuiltPage } from "./support/built-page";

// The built page's boot timeline: the phases its start records, on the document and in the overlay.

interface Timeline {
  marks: string[];
  texts: string[];
  attribute: string | null;
  attributeSteps: string[];
  overlayEvents: string;
}

describe("boot timeline of the built page", () => {
  let rig: BuiltPage;

  beforeAll(async () => {
    rig = await startBuiltPage();
  });
  afterAll(async () => {
    await rig?.close();
  });

  async function open(address: string): Promise<Timeline> {
    const context = await rig.chromium.browser.newContext();
    try {
      const page = await context.newPage();
      const errors: string[] = [];
      page.on("pageerror", (error) => errors.push(error.message));
      // Every value data-boot-phase is given, from the document's own script on.
      await page.addInitScript(() => {
        const steps: string[] = [];
        (window as unknown as { bootSteps: string[] }).bootSteps = steps;
        const setAttribute = Element.prototype.setAttribute;
        Element.prototype.setAttribute = function (name: string, value: string) {
          if (this === document.documentElement && name === "data-boot-phase") steps.push(value);
          setAttribute.call(this, name, value);
        };
      });
      await page.goto(`${rig.server.origin}/${address}`);
      const overlay = page.getByTestId("boot-debug-overlay");
      await overlay.locator('li[data-boot-mark="react"]').waitFor();
      const timeline = await page.evaluate(() => {
        const aside = document.querySelector('[data-testid="boot-debug-overlay"]')!;
        const items = [...aside.querySelectorAll("ol > li")];
        return {
          marks: items.map((li) => li.getAttribute("data-boot-mark") ?? ""),
          texts: items.map((li) => li.textContent ?? ""),
          attribute: document.documentElement.getAttribute("data-boot-phase"),
          attributeSteps: (window as unknown as { bootSteps: string[] }).bootSteps,
          overlayEvents: getComputedStyle(aside).pointerEvents,
        };
      });
      expect(errors).toEqual([]);
      return timeline;
    } finally {
      await context.close();
    }
  }

  test.each(["?debugBoot=1", "#/?debugBoot=1"])("with %s the overlay lists js, appearance, react", async (address) => {
    const timeline = await open(address);
    expect(timeline.marks).toEqual(["js", "appearance", "react"]);
    expect(timeline.texts[0]).toBe("0ms js");
    expect(timeline.texts.slice(1).every((text, i) => /^\d+ms /.test(text) && text.endsWith(timeline.marks[i + 1]!))).toBe(
      true,
    );
    expect(timeline.attribute).toBe("react");
    expect(timeline.attributeSteps).toEqual(["html", "js", "appearance", "react"]);
    expect(timeline.overlayEvents).toBe("none");
  });

  test("without the flag there is no overlay, and the phases still advance", async () => {
    const context = await rig.chromium.browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(`${rig.server.origin}/#/settings?section=voice`);
      await page.waitForFunction(() => document.documentElement.getAttribute("data-boot-phase") === "react");
      expect(await page.getByTestId("boot-debug-overlay").count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});
