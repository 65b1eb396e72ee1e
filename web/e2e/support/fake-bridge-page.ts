import type { Page } from "playwright-core";
import { fakeBridgeInitScript, type FakeAnswer, type FakeCall } from "../../test/fake-bridge";

export type PageHandler = (cmd: string, args: Record<string, unknown>) => FakeAnswer | undefined | Promise<FakeAnswer | undefined>;

export interface PageFakeBridge {
  calls(): Promise<FakeCall[]>;
  emit(event: string, payload?: unknown): Promise<void>;
}

/**
 * Puts the fake bridge into every document of `page` before its scripts run. Calls are answered by
 * `handler` (running here, in Node) when it returns an answer, else by the fixed table.
 */
export async function addFakeBridge(
  page: Page,
  answers: Record<string, FakeAnswer> = {},
  handler?: PageHandler,
): Promise<PageFakeBridge> {
  const handlerBinding = handler ? "__fakeBridgeNodeHandler" : undefined;
  if (handler && handlerBinding) await page.exposeFunction(handlerBinding, handler);
  await page.addInitScript(fakeBridgeInitScript, { answers, handlerBinding });
  return {
    calls: () => page.evaluate(() => window.__fakeBridge?.calls ?? []),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => window.__fakeBridge?.emit(e as string, p), [event, payload] as const),
  };
}
