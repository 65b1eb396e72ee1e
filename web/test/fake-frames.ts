// The test environment loads no frame pages: frames get no window and say so on the process's own
// console. This gives each frame element a window of its own (for the tests to post desk messages
// from), a readable document when the test sets one, and keeps that console quiet.
import { vi } from "vitest";

export interface FakeFrames {
  /** What every frame's `contentDocument` gives: null (unreadable, as another origin's) by default. */
  document: Document | null;
}

export function installFakeFrames(): FakeFrames {
  const frames: FakeFrames = { document: null };
  const windows = new WeakMap<HTMLIFrameElement, Window>();
  vi.spyOn(HTMLIFrameElement.prototype, "contentWindow", "get").mockImplementation(function (this: HTMLIFrameElement) {
    if (!windows.has(this)) windows.set(this, { name: "frame" } as unknown as Window);
    return windows.get(this)!;
  });
  vi.spyOn(HTMLIFrameElement.prototype, "contentDocument", "get").mockImplementation(() => frames.document);
  vi.spyOn(process.stderr, "write").mockImplementation(() => true);
  return frames;
}
