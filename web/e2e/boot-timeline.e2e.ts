import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startBuiltPage, type BuiltPage } from "./support/built-page";

// The built page's boot timeline: the phases its start records, on the document and in the overlay
// (in a plain browser, where the identity is the page's own and made on the first start).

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
      await overlay.locator('li[data-boot-mark="identity"]').waitFor();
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

  test.each(["?debugBoot=1", "#/?debugBoot=1"])("with %s the overlay lists js, appearance, react, then the identity", async (address) => {
    const timeline = await open(address);
    expect(timeline.marks.slice(0, 4)).toEqual(["js", "appearance", "react", "identity"]);
    expect(timeline.texts[0]).toBe("0ms js");
    // Each later mark: its time from "js", its phase, and its detail when it has one.
    expect(timeline.texts.slice(1).every((text, i) => new RegExp(`^\\d+ms ${timeline.marks[i + 1]}( · .+)?$`).test(text))).toBe(true);
    expect(timeline.texts[3]).toBe(`${timeline.texts[3]!.split("ms")[0]}ms identity · created`);
    expect(timeline.attributeSteps.slice(0, 5)).toEqual(["html", "js", "appearance", "react", "identity:created"]);
    expect(timeline.overlayEvents).toBe("none");
  });

  test("without the flag there is no overlay, and the phases still advance", async () => {
    const context = await rig.chromium.browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(`${rig.server.origin}/#/settings?section=voice`);
      // The last phases are the relay's; it settles on one of them.
      await page.waitForFunction(() => /^(relay|chrome):/.test(document.documentElement.getAttribute("data-boot-phase") ?? ""));
      expect(await page.getByTestId("boot-debug-overlay").count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});
