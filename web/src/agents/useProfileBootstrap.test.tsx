import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { MemberProfile } from "../chat/memberLabels";
import { useProfileBootstrap, type ProfileBootstrapInput } from "./useProfileBootstrap";

const KEY = "AB".repeat(32);
const ANN = { appStatus: "active", displayName: "Ann Lee", email: "ann@example.com" };

/** A relay whose profile answers the test hands out one by one. */
function relay() {
  const answers: { resolve: (p: MemberProfile | null) => void; reject: (e: Error) => void }[] = [];
  const fetchProfile = vi.fn((_key: string) => new Promise<MemberProfile | null>((resolve, reject) => answers.push({ resolve, reject })));
  const publishProfile = vi.fn(async (_profile: Record<string, unknown>) => undefined);
  return { answers, fetchProfile, publishProfile };
}

function mount(r: ReturnType<typeof relay>, input: Partial<ProfileBootstrapInput> = {}) {
  const base = { connectionState: "connected", ownKey: KEY, member: ANN, fetchProfile: r.fetchProfile, publishProfile: r.publishProfile, ...input };
  const view = renderHook((props: ProfileBootstrapInput) => useProfileBootstrap(props), { initialProps: base });
  return { rerender: (next: Partial<ProfileBootstrapInput>) => view.rerender({ ...base, ...next }) };
}

const settle = () => act(async () => undefined);

describe("the profile bootstrap", () => {
  it("publishes the directory's name to a relay without one, once per key, name and e-mail", async () => {
    const r = relay();
    const view = mount(r);
    expect(r.fetchProfile.mock.calls).toEqual([[KEY]]);
    await act(async () => r.answers[0]!.resolve(null));
    expect(r.publishProfile.mock.calls).toEqual([[{ display_name: "Ann Lee", name: "Ann Lee", nip05: "ann@example.com" }]]);

    view.rerender({ member: { ...ANN } });
    view.rerender({ ownKey: KEY.toLowerCase() });
    await settle();
    expect(r.fetchProfile).toHaveBeenCalledTimes(1);

    view.rerender({ member: { ...ANN, displayName: "Ann B. Lee" } });
    await act(async () => r.answers[1]!.resolve({ displayName: "Ann" }));
    expect(r.publishProfile).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["disconnected", { connectionState: "connecting" }],
    ["no key", { ownKey: null }],
    ["an invited member", { member: { ...ANN, appStatus: "invited" } }],
  ])("does nothing %s", async (_what, input) => {
    const r = relay();
    mount(r, input);
    await settle();
    expect(r.fetchProfile).not.toHaveBeenCalled();
  });

  it("tries again after a failure once the inputs change", async () => {
    const r = relay();
    const view = mount(r);
    await act(async () => r.answers[0]!.reject(new Error("timeout")));
    view.rerender({ connectionState: "disconnected" });
    view.rerender({ connectionState: "connected" });
    expect(r.fetchProfile).toHaveBeenCalledTimes(2);
    await act(async () => r.answers[1]!.resolve(null));
    expect(r.publishProfile).toHaveBeenCalledTimes(1);
  });

  it("drops an answer that comes after the inputs changed, and asks again when they come back", async () => {
    const r = relay();
    const view = mount(r);
    view.rerender({ connectionState: "disconnected" });
    await act(async () => r.answers[0]!.resolve(null));
    expect(r.publishProfile).not.toHaveBeenCalled();

    view.rerender({ connectionState: "connected" });
    expect(r.fetchProfile).toHaveBeenCalledTimes(2);
    await act(async () => r.answers[1]!.resolve(null));
    expect(r.publishProfile).toHaveBeenCalledTimes(1);
  });
});
