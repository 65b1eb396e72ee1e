import { renderHook } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { TargetBinding, useTargetBinding } from "./targetBinding";

describe("target binding", () => {
  test("a check holds until the target changes or the component goes; the same target keeps it", () => {
    const hook = renderHook(({ target }: { target: string }) => useTargetBinding(target), { initialProps: { target: "a" } });
    const first = hook.result.current.bind();
    hook.rerender({ target: "a" });
    expect(first()).toBe(true);
    hook.rerender({ target: "b" });
    expect(first()).toBe(false);
    const second = hook.result.current.bind();
    hook.unmount();
    expect(second()).toBe(false);
  });

  test("a newer action overtakes the older ones; a plain bind does not", () => {
    const binding = new TargetBinding();
    const older = binding.begin();
    const watcher = binding.bind();
    expect([older(), watcher()]).toEqual([true, true]);
    const newer = binding.begin();
    expect([older(), watcher(), newer()]).toEqual([false, false, true]);
  });
});
