import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { activeCommunity, registerAndActivateCommunity, switchCommunity } from "../../platform/communities";
import { getSettings } from "../../platform/settings";
import { createLocalChannel, findLocalChannel } from "../../chat/localChannels";
import { BOT_PROFILES_KEY, getBotProfile } from "../../chat/botProfiles";
import { BotProfileEditor, PROFILE_SAVE_DELAY_MS, type BotProfileEditorProps } from "./BotProfileEditor";
import { wholeClick } from "../../../test/clicks";

const client = vi.hoisted(() => ({ fetchBotBrainAccess: vi.fn(), saveBotBrainAccess: vi.fn() }));
vi.mock("../../directory/client", async (original) => ({ ...(await original<typeof import("../../directory/client")>()), ...client }));

const MEMBER = "a".repeat(64);
const scout = { id: "scout", label: "Scout", subtitle: "Lead finder", about: "Finds leads." };

function mount(over: Partial<BotProfileEditorProps> = {}) {
  const props: BotProfileEditorProps = { entry: scout, onClose: vi.fn(), onSaved: vi.fn(), onShareDisplayName: vi.fn(), memberKey: MEMBER, ...over };
  const queries = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrap = (node: ReactNode) => <QueryClientProvider client={queries}>{node}</QueryClientProvider>;
  const view = render(wrap(<BotProfileEditor {...props} />));
  return { props, ...view, rerenderWith: (next: Partial<BotProfileEditorProps>) => view.rerender(wrap(<BotProfileEditor {...props} {...next} />)) };
}

const field = (name: "name" | "title" | "description") => screen.getByTestId(`bot-profile-${name}`) as HTMLInputElement;
const advance = (ms: number) => {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
};
// The query client schedules its work on timers, which are fake here.
const flush = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(20);
  });

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("saving", () => {
  test("400 ms after opening the texts are saved, shared and reported", () => {
    const { props } = mount();
    expect([field("name").value, field("title").value, field("description").value]).toEqual(["Scout", "Lead finder", "Finds leads."]);
    advance(PROFILE_SAVE_DELAY_MS - 1);
    expect(localStorage.getItem(BOT_PROFILES_KEY)).toBeNull();
    advance(1);
    expect(getBotProfile("scout")).toEqual({ name: "Scout", title: "Lead finder", description: "Finds leads." });
    expect(props.onShareDisplayName).toHaveBeenCalledWith("Scout");
    expect(props.onSaved).toHaveBeenCalledTimes(1);
  });

  test("closed within 400 ms of opening, nothing is saved", () => {
    const { props, unmount } = mount();
    advance(PROFILE_SAVE_DELAY_MS - 1);
    fireEvent.click(screen.getByTestId("bot-profile-back"));
    expect(props.onClose).toHaveBeenCalled();
    unmount();
    advance(PROFILE_SAVE_DELAY_MS);
    expect(localStorage.getItem(BOT_PROFILES_KEY)).toBeNull();
    expect(props.onSaved).not.toHaveBeenCalled();
  });

  test("each change restarts the wait; a change made just before closing is kept", () => {
    const { props, unmount } = mount();
    fireEvent.change(field("name"), { target: { value: "Scou" } });
    advance(300);
    fireEvent.change(field("name"), { target: { value: " Scout Prime " } });
    advance(399);
    expect(props.onSaved).not.toHaveBeenCalled();
    advance(1);
    expect(getBotProfile("scout")?.name).toBe("Scout Prime");
    expect(props.onShareDisplayName).toHaveBeenLastCalledWith("Scout Prime");
    fireEvent.change(field("title"), { target: { value: "Closer" } });
    unmount();
    expect(getBotProfile("scout")?.title).toBe("Closer");
  });

  test("a local bot's channel takes the new texts too", () => {
    // A local bot is a local channel whose id begins "local-bot-".
    const channel = createLocalChannel("bot helper", "private");
    expect(channel.id.startsWith("local-bot-")).toBe(true);
    mount({ entry: { id: channel.id, label: "helper" } });
    fireEvent.change(field("name"), { target: { value: "Helper" } });
    fireEvent.change(field("description"), { target: { value: "Helps." } });
    advance(PROFILE_SAVE_DELAY_MS);
    expect(findLocalChannel(channel.id)).toMatchObject({ label: "Helper", about: "Helps." });
  });

  test("stored profiles that cannot be read are not written over; the editor says so", () => {
    localStorage.setItem(BOT_PROFILES_KEY, "[1,2]");
    const { props } = mount();
    advance(PROFILE_SAVE_DELAY_MS);
    expect(screen.getByTestId("bot-profile-error").textContent).toContain("cannot be read");
    expect(localStorage.getItem(BOT_PROFILES_KEY)).toBe("[1,2]");
    expect(props.onSaved).not.toHaveBeenCalled();
  });

  test("names are kept per community: another community's editor starts from the bot's own texts", () => {
    const home = activeCommunity();
    try {
      const first = mount();
      fireEvent.change(field("name"), { target: { value: "Home Scout" } });
      advance(PROFILE_SAVE_DELAY_MS);
      first.unmount();
      registerAndActivateCommunity({ slug: "acme" });
      const second = mount();
      expect(field("name").value).toBe("Scout");
      second.unmount();
      switchCommunity(home.hostOrigin);
      mount();
      expect(field("name").value).toBe("Home Scout");
    } finally {
      switchCommunity(home.hostOrigin);
    }
  });

  test("opening another bot refills the fields from its texts", () => {
    const { rerenderWith } = mount();
    rerenderWith({ entry: { id: "rev", label: "Rev", subtitle: "Reviewer" } });
    expect([field("name").value, field("title").value, field("description").value]).toEqual(["Rev", "Reviewer", ""]);
  });
});

describe("closing and the rest of the panel", () => {
  test("Escape closes the data-access dialog first, then the editor; a click outside closes", async () => {
    client.fetchBotBrainAccess.mockResolvedValue({ botId: "scout", grants: { ai_chat: true }, classes: [], canEdit: false });
    const { props } = mount();
    fireEvent.click(screen.getByTestId("bot-profile-data-access"));
    await flush();
    expect(screen.getByTestId("bot-data-access-readonly").textContent).toBe("View only — only community admins can change bot grants.");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByTestId("bot-data-access-modal")).toBeNull();
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(props.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId("bot-profile-panel"));
    expect(props.onClose).toHaveBeenCalledTimes(1);
    wholeClick(screen.getByTestId("bot-profile-overlay"));
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  test("the notifications switch mutes and unmutes this bot only", () => {
    mount();
    const toggle = screen.getByTestId("bot-profile-notifications-toggle");
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(toggle);
    expect(getSettings().notifications.mutedBotIds).toEqual(["scout"]);
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(toggle);
    expect(getSettings().notifications.mutedBotIds).toEqual([]);
  });
});

describe("data access", () => {
  test("a toggle shows at once, is saved, and the saved answer replaces it; a failed save says so", async () => {
    client.fetchBotBrainAccess.mockResolvedValue({ botId: "scout", grants: { ai_chat: true, channels: false }, classes: [], canEdit: true });
    let finish: (value: unknown) => void = () => {};
    client.saveBotBrainAccess.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    mount();
    fireEvent.click(screen.getByTestId("bot-profile-data-access"));
    await flush();
    const channels = screen.getByLabelText("Scout Channels") as HTMLInputElement;
    expect(channels.checked).toBe(false);
    fireEvent.click(channels);
    await flush();
    expect(channels.checked).toBe(true);
    expect(client.saveBotBrainAccess).toHaveBeenCalledWith(expect.objectContaining({ pubkey: MEMBER }), "scout", expect.objectContaining({ ai_chat: true, channels: true }));
    finish({ botId: "scout", grants: { ai_chat: false, channels: true }, classes: [], canEdit: true });
    await flush();
    expect((screen.getByLabelText("Scout AI Chat memory") as HTMLInputElement).checked).toBe(false);

    client.saveBotBrainAccess.mockRejectedValueOnce(new Error(""));
    fireEvent.click(screen.getByLabelText("Scout DMs"));
    await flush();
    expect(screen.getByTestId("bot-data-access-save-error").textContent).toBe("Could not save bot access");
  });

  test.each<[string, string | null, () => void, string]>([
    ["without a member key", null, () => {}, "Sign in on this Host to load this bot's access grants."],
    ["when the load fails", MEMBER, () => client.fetchBotBrainAccess.mockRejectedValue(new Error("directory down")), "directory down"],
  ])("%s", async (_name, memberKey, arrange, text) => {
    arrange();
    mount({ memberKey });
    fireEvent.click(screen.getByTestId("bot-profile-data-access"));
    await flush();
    expect(screen.getByTestId("bot-data-access-modal").textContent).toContain(text);
  });
});
