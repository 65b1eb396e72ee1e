import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge } from "../../../test/fake-bridge";
import { installFakeDirectory } from "../../../test/fake-directory";
import { activeCommunity, getHostRegistry, registerAndActivateCommunity, removeCommunity, switchCommunity } from "../../platform/communities";
import { CommunitySwitchProvider, type CommunitySwitch } from "../communitySwitch/CommunitySwitchProvider";
import { SettingsView } from "./SettingsView";
import { getSettings, resetSettingsCache, updateSettings, type AppSettings } from "../../platform/settings";
import { renderView, viewProps } from "./testView";

const KEY = "a".repeat(64);
const LOOPBACK = { slug: "dev", host: "127.0.0.1:3000" };
const LOOPBACK_TWO = { slug: "lab", host: "localhost:4000" };

const byId = (id: string) => screen.getByTestId(id);
const pressed = (id: string) => byId(id).getAttribute("aria-pressed") === "true";
const checked = (id: string) => byId(id).getAttribute("aria-checked") === "true";
const root = document.documentElement;

function store(partial: Partial<AppSettings>) {
  updateSettings(partial);
}

beforeEach(() => {
  resetSettingsCache();
  root.removeAttribute("style");
  root.removeAttribute("data-kavel-theme");
});

afterEach(() => {
  // Back to one registry for every test: the loopback communities made here go again.
  for (const host of getHostRegistry().hosts) {
    if (host.host === LOOPBACK.host || host.host === LOOPBACK_TWO.host || host.slug === "acme") {
      try {
        removeCommunity(host.hostOrigin);
      } catch {
        // the last one stays
      }
    }
  }
});

describe("appearance", () => {
  test("the accent group is absent for the built-in theme, back with the stored accent for another, and every choice reaches the document", () => {
    store({ appearance: { ...getSettings().appearance, theme: "kavel", accentColor: "#23A559" } });
    renderView({ section: "appearance" });
    expect(screen.queryByTestId("settings-accent-picker")).toBeNull();

    fireEvent.click(byId("settings-theme-light"));
    expect(getSettings().appearance.theme).toBe("light");
    expect(pressed("settings-theme-light")).toBe(true);
    expect(pressed("settings-accent-preset-23a559")).toBe(true);
    expect(pressed("settings-accent-preset-635ee7")).toBe(false);
    expect(root.hasAttribute("data-kavel-theme")).toBe(false);
    expect(root.style.getPropertyValue("--primary")).toBe("145 65% 39%");

    fireEvent.click(byId("settings-accent-preset-f23f43"));
    expect(getSettings().appearance.accentColor).toBe("#f23f43");
    expect(root.style.getPropertyValue("--primary")).toBe("359 87% 60%");

    fireEvent.click(byId("settings-theme-dark"));
    expect(screen.getByTestId("settings-accent-picker")).toBeTruthy();
    fireEvent.click(byId("settings-theme-kavel"));
    expect(screen.queryByTestId("settings-accent-picker")).toBeNull();
    expect(root.getAttribute("data-kavel-theme")).toBe("kavel");
    expect(root.style.getPropertyValue("--primary")).toBe("");

    fireEvent.click(byId("settings-color-mode-dark"));
    expect([getSettings().appearance.colorMode, root.classList.contains("dark")]).toEqual(["dark", true]);
    fireEvent.change(byId("settings-open-links"), { target: { value: "browser" } });
    expect(getSettings().appearance.openLinksInApp).toBe("browser");
  });

  test.each([
    { stored: { threadLayout: "comfortable", conversationDensity: "compact" }, shown: "compact", choose: "comfortable" },
    { stored: { threadLayout: "compact", conversationDensity: "comfortable" }, shown: "compact", choose: "comfortable" },
    { stored: { threadLayout: "comfortable", conversationDensity: "spacious" }, shown: "comfortable", choose: "compact" },
  ] as const)("thread layout stored as $stored shows $shown; choosing $choose sets both keys", ({ stored, shown, choose }) => {
    store({ appearance: { ...getSettings().appearance, ...stored } });
    renderView({ section: "appearance" });
    expect(pressed(`settings-thread-layout-${shown}`)).toBe(true);
    fireEvent.click(byId(`settings-thread-layout-${choose}`));
    const { threadLayout, conversationDensity } = getSettings().appearance;
    expect({ threadLayout, conversationDensity }).toEqual({ threadLayout: choose, conversationDensity: choose });
    expect(root.getAttribute("data-conversation-density")).toBe(choose);
    expect(pressed(`settings-thread-layout-${choose}`)).toBe(true);
  });
});

describe("notifications", () => {
  const targets = [
    { id: "c1", label: "#general", kind: "channel" as const },
    { id: "c2", label: "DM · Bob", kind: "channel" as const },
    { id: "zezi-voz", label: "Ostra", kind: "bot" as const },
  ];

  test("a mute stored twice shows on; off removes every copy, on again adds it once", () => {
    store({ notifications: { ...getSettings().notifications, mutedChannelIds: ["c1", "c2", "c1"] } });
    renderView({ section: "notifications", notificationMuteTargets: targets });
    expect([checked("settings-mute-channel-c1"), checked("settings-mute-bot-zezi-voz")]).toEqual([true, false]);
    fireEvent.click(byId("settings-mute-channel-c1"));
    expect(getSettings().notifications.mutedChannelIds).toEqual(["c2"]);
    fireEvent.click(byId("settings-mute-channel-c1"));
    expect(getSettings().notifications.mutedChannelIds).toEqual(["c2", "c1"]);
    fireEvent.click(byId("settings-mute-bot-zezi-voz"));
    expect(getSettings().notifications.mutedBotIds).toEqual(["zezi-voz"]);
  });

  test("alerts, quiet hours and sounds write their keys; without channels the empty row shows", () => {
    renderView({ section: "notifications", notificationMuteTargets: [] });
    expect(screen.getByText("No channels yet")).toBeTruthy();
    fireEvent.click(byId("settings-notifications-home-badge"));
    fireEvent.click(byId("settings-quiet-hours-enabled"));
    fireEvent.change(byId("settings-quiet-hours-start"), { target: { value: "21:30" } });
    fireEvent.click(byId("settings-sound-channel"));
    const { homeBadge, quietHours, sounds } = getSettings().notifications;
    expect({ homeBadge, quietHours, channel: sounds.channel, mention: sounds.mention }).toEqual({
      homeBadge: false,
      quietHours: { enabled: true, start: "21:30", end: "08:00" },
      channel: true,
      mention: true,
    });
  });
});

describe("personal sections", () => {
  test("each profile keystroke and choice is stored", () => {
    renderView({ section: "profile" });
    fireEvent.change(byId("settings-profile-displayName"), { target: { value: "Ada" } });
    fireEvent.change(byId("settings-profile-presence"), { target: { value: "busy" } });
    expect(getSettings().profile).toMatchObject({ displayName: "Ada", presence: "busy", email: "" });
  });

  test("an emoji added after a removal takes a free shortcode, so no two rows share one", () => {
    renderView({ section: "custom-emoji" });
    fireEvent.click(byId("settings-emoji-add"));
    fireEvent.click(byId("settings-emoji-add"));
    fireEvent.click(byId("settings-emoji-remove-custom-9"));
    fireEvent.click(byId("settings-emoji-add"));
    const codes = getSettings().customEmoji.map((e) => e.shortcode);
    expect(codes.slice(8)).toEqual(["custom-10", "custom-11"]);
    expect(new Set(codes).size).toBe(codes.length);
    expect(screen.getAllByTestId(/^settings-emoji-remove-/)).toHaveLength(10);
    expect(getSettings().customEmoji.at(-1)).toEqual({ shortcode: "custom-11", emoji: "⭐" });
  });

  test("removing every emoji shows the empty row; export only stamps the time, clear forgets it", () => {
    store({ customEmoji: [{ shortcode: "ship", emoji: "🚀" }] });
    const { show } = renderView({ section: "custom-emoji" });
    fireEvent.click(byId("settings-emoji-remove-ship"));
    expect(screen.getByText("No custom emoji yet")).toBeTruthy();

    show({ section: "local-archive" });
    expect(byId("settings-panel-local-archive").textContent).toContain("Last export: Never");
    fireEvent.click(byId("settings-archive-export"));
    expect(typeof getSettings().localArchive.lastExportAt).toBe("string");
    expect(byId("settings-panel-local-archive").textContent).not.toContain("Never");
    fireEvent.click(byId("settings-archive-clear"));
    expect(getSettings().localArchive.lastExportAt).toBeNull();
  });

  test("Apply stores a template as the create-channel draft", () => {
    renderView({ section: "channel-templates" });
    fireEvent.click(within(byId("settings-template-incident")).getByRole("button", { name: "Apply" }));
    expect(JSON.parse(localStorage.getItem("platform-create-channel-draft") ?? "null")).toEqual({ name: "incident-response", visibility: "private" });
  });
});

describe("hosted communities", () => {
  test.each([
    { slug: "Acme", preview: "https://acme.tavrin.chat", error: null },
    { slug: "a", preview: null, error: "Slug must be 2–32 characters." },
    { slug: "-acme", preview: null, error: "Slug must be lowercase letters, numbers, and hyphens." },
    { slug: "relay", preview: null, error: "Slug “relay” is reserved." },
  ])("slug $slug: preview $preview, error $error", ({ slug, preview, error }) => {
    registerAndActivateCommunity(LOOPBACK);
    const { props } = renderView({ section: "hosted-communities", identityPubkey: null });
    fireEvent.change(byId("hosted-community-slug"), { target: { value: slug } });
    fireEvent.change(byId("hosted-community-name"), { target: { value: "  Acme Co  " } });
    expect(screen.queryByTestId("hosted-community-preview")?.textContent ?? null).toBe(preview);
    fireEvent.click(byId("settings-add-community"));
    expect(screen.queryByTestId("hosted-community-error")?.textContent ?? null).toBe(error);
    if (error === null) {
      expect(getHostRegistry().hosts.find((h) => h.slug === "acme")?.name).toBe("Acme Co");
      expect(props.onSwitchCommunity).toHaveBeenCalledWith("https://acme.tavrin.chat");
      expect((byId("hosted-community-slug") as HTMLInputElement).value).toBe("");
    } else {
      expect(props.onSwitchCommunity).not.toHaveBeenCalled();
      // Typing clears the error.
      fireEvent.change(byId("hosted-community-slug"), { target: { value: `${slug}x` } });
      expect(screen.queryByTestId("hosted-community-error")).toBeNull();
    }
  });

  test.each([
    { handled: true, active: "http://127.0.0.1:3000" },
    { handled: false, active: "http://localhost:4000" },
    { handled: undefined, active: "http://localhost:4000" },
  ])("Switch goes to the root first; handled = $handled leaves $active active", ({ handled, active }) => {
    registerAndActivateCommunity(LOOPBACK_TWO);
    registerAndActivateCommunity(LOOPBACK);
    const onSwitchCommunity = vi.fn(() => handled);
    renderView({ section: "hosted-communities", identityPubkey: null, onSwitchCommunity });
    expect(byId("hosted-community-active-dev").textContent).toBe("Active");
    fireEvent.click(byId("hosted-community-switch-lab"));
    expect(onSwitchCommunity).toHaveBeenCalledWith("http://localhost:4000");
    expect(getHostRegistry().activeHostOrigin).toBe(active);
  });

  test("Remove shows only while more than one community is listed", () => {
    registerAndActivateCommunity(LOOPBACK_TWO);
    registerAndActivateCommunity(LOOPBACK);
    // Without a key the remote built-ins are not listed: only the two loopback ones.
    renderView({ section: "hosted-communities", identityPubkey: null });
    expect(screen.getAllByTestId(/^hosted-community-remove-/).map((e) => e.dataset.testid)).toEqual([
      "hosted-community-remove-lab",
      "hosted-community-remove-dev",
    ]);
    fireEvent.click(byId("hosted-community-remove-lab"));
    expect(getHostRegistry().hosts.some((h) => h.slug === "lab")).toBe(false);
    expect(screen.queryByTestId("hosted-community-remove-dev")).toBeNull();
    expect(byId("hosted-community-active-dev")).toBeTruthy();
  });
});

describe("removing the active community", () => {
  test("the next listed community becomes active through the community switch: a fresh shell and no query of the old one", async () => {
    // The registry holds the built-in remote communities first, unlisted without a key.
    registerAndActivateCommunity(LOOPBACK_TWO);
    registerAndActivateCommunity(LOOPBACK);
    const client = new QueryClient();
    client.setQueryData(["directory-roster", "dev"], [{ pubkey: KEY }]);
    const mounted: string[] = [];
    function Shell({ api }: { api: CommunitySwitch }) {
      useEffect(() => void mounted.push(activeCommunity().slug), []);
      return <SettingsView {...viewProps({ section: "hosted-communities", identityPubkey: null, onSwitchCommunity: api.requestCommunitySwitch })} />;
    }
    render(
      <QueryClientProvider client={client}>
        <CommunitySwitchProvider queryClient={client}>{(api) => <Shell key={api.shellEpoch} api={api} />}</CommunitySwitchProvider>
      </QueryClientProvider>,
    );
    expect(byId("hosted-community-active-dev")).toBeTruthy();
    fireEvent.click(byId("hosted-community-remove-dev"));
    await waitFor(() => expect(mounted).toEqual(["dev", "lab"]));
    expect(getHostRegistry().activeHostOrigin).toBe("http://localhost:4000");
    expect(getHostRegistry().hosts.some((h) => h.slug === "dev")).toBe(false);
    expect(client.getQueryData(["directory-roster", "dev"])).toBeUndefined();
    expect(await screen.findByTestId("hosted-community-active-lab")).toBeTruthy();
  });
});

describe("community members", () => {
  test("on a remote community, a member who manages members gets the directory's invites", async () => {
    registerAndActivateCommunity({ slug: "acme" });
    const directory = installFakeDirectory();
    directory.route("GET /members/roster", { body: { members: [] } });
    directory.route("GET /invites", { body: { invites: [] } });
    renderView({ section: "community-members", role: "builder", membershipAppRole: "builder" });
    await screen.findByTestId("settings-invite-email");
    expect(directory.requests.map((r) => `${r.method} ${r.path}`)).toContain("GET /directory/invites");
  });

  test.each([
    { name: "a plain member", pubkey: KEY, join: true },
    { name: "no key yet", pubkey: null, join: false },
  ])("on a remote community, $name gets the join hint and no directory call", ({ pubkey, join }) => {
    registerAndActivateCommunity({ slug: "acme" });
    const directory = installFakeDirectory();
    const onJoinCommunity = vi.fn();
    renderView({
      section: "community-members",
      role: "support",
      membershipAppRole: "support",
      identityPubkey: pubkey,
      onJoinCommunity: join ? onJoinCommunity : undefined,
    });
    expect(screen.getByText("Join with an invite code from your community admin, or ask an admin to invite you.")).toBeTruthy();
    if (join) fireEvent.click(byId("settings-join-community"));
    else expect(screen.queryByTestId("settings-join-community")).toBeNull();
    expect(onJoinCommunity).toHaveBeenCalledTimes(join ? 1 : 0);
    expect(directory.requests).toEqual([]);
  });

  test("on a loopback community: the mock list, and Enter with a name adds a member", () => {
    registerAndActivateCommunity(LOOPBACK);
    renderView({ section: "community-members" });
    const rows = () => within(byId("settings-members-table")).getAllByText(/./, { selector: ".font-medium" }).map((e) => e.textContent);
    expect(rows()).toEqual(getSettings().communityMembers.map((m) => m.name));
    const field = byId("settings-invite-member") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.change(field, { target: { value: " Ada " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(getSettings().communityMembers.at(-1)).toMatchObject({ name: "Ada", role: "Member", id: expect.stringMatching(/^member-\d+$/) });
    expect(getSettings().communityMembers).toHaveLength(5);
    expect(field.value).toBe("");
  });

  test.each(["community-members", "plugins", "integrations", "agents", "brain"])(
    "on a loopback community with a key, %s shows its fixed text and asks the directory nothing",
    async (section) => {
      registerAndActivateCommunity(LOOPBACK);
      const directory = installFakeDirectory();
      renderView({ section });
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 20));
      });
      expect(byId(`settings-panel-${section}`).textContent).not.toBe("");
      expect(directory.requests).toEqual([]);
    },
  );
});

describe("compute", () => {
  // Probes of the local viewer, answered by the test.
  function deskProbes() {
    const bridge = installFakeBridge({ cua_try_spawn: { ok: { enabled: true, spawned: true, message: "ok" } } });
    const pending: { url: string; answer: (reply: { status: number } | Error) => void }[] = [];
    bridge.handle(
      "host_http_request",
      (args) =>
        new Promise((resolve, reject) => {
          const url = (args.request as { url: string }).url;
          pending.push({ url, answer: (reply) => (reply instanceof Error ? reject(reply) : resolve({ ...reply, body: "" })) });
        }),
    );
    return { bridge, pending };
  }

  test("a probe's answer after the source changed is dropped; the desktop probe asks the viewer's port on /api", async () => {
    const { pending } = deskProbes();
    renderView({ section: "compute" });
    expect(screen.queryByTestId("settings-local-desk-status")).toBeNull();
    expect(byId("settings-computer-handle").textContent).toContain("https://computer.tavrin.chat/computer-desktop/vnc.html");

    fireEvent.click(byId("settings-desk-source-local"));
    expect(getSettings().computerDeskSource).toBe("local");
    expect(byId("settings-local-desk-status").textContent).toBe("Checking…");
    await waitFor(() => expect(pending).toHaveLength(1));
    fireEvent.click(byId("settings-desk-source-host-pool"));
    fireEvent.click(byId("settings-desk-source-local"));
    await waitFor(() => expect(pending).toHaveLength(2));
    expect(pending.map((p) => p.url)).toEqual(["http://127.0.0.1:6080/api", "http://127.0.0.1:6080/api"]);

    await act(async () => pending[0]!.answer({ status: 404 }));
    expect(byId("settings-local-desk-status").textContent).toBe("Checking…");
    await act(async () => pending[1]!.answer(new Error("connection refused")));
    expect(byId("settings-local-desk-status").textContent).toBe("Not running — start computer-desktop on this computer");
    expect(byId("settings-computer-handle").textContent).toContain("http://127.0.0.1:8799");
  });

  test("a viewer that answers at all (404 on /api) reads as running", async () => {
    store({ computerDeskSource: "local" });
    const { pending } = deskProbes();
    renderView({ section: "compute" });
    await waitFor(() => expect(pending).toHaveLength(1));
    await act(async () => pending[0]!.answer({ status: 404 }));
    expect(byId("settings-local-desk-status").textContent).toBe("Running on this computer");
  });

  test.each([
    { source: "local", calls: [0, 1] },
    { source: "host-pool", calls: [0, 0] },
  ] as const)("the Computer panel switch on a remote harness with the $source desk asks for the driver $calls", async ({ source, calls }) => {
    store({ computerDeskSource: source });
    const { bridge } = deskProbes();
    renderView({ section: "compute" });
    // On by the tenants' default: the first click turns it off, the second on again.
    expect(checked("settings-compute-cua")).toBe(true);
    const seen: number[] = [];
    for (const _ of [0, 1]) {
      fireEvent.click(byId("settings-compute-cua"));
      await act(async () => {});
      seen.push(bridge.callsOf("cua_try_spawn").length);
    }
    expect(seen).toEqual(calls);
    expect(checked("settings-compute-cua")).toBe(true);
  });
});

describe("app and bot sections", () => {
  test("sidebar switches store per-device overrides; the developer role reports its choice", () => {
    const { props, show } = renderView({ section: "experimental" });
    expect(checked("experimental-toggle-workflows")).toBe(false);
    fireEvent.click(byId("experimental-toggle-workflows"));
    expect(checked("experimental-toggle-workflows")).toBe(true);
    expect(JSON.parse(localStorage.getItem("platform-feature-overrides-v1") ?? "{}")).toEqual({ workflows: true });

    show({ section: "developer" });
    expect(byId("role-switcher").getAttribute("data-active-role")).toBe("admin");
    fireEvent.click(byId("role-switcher-sales"));
    expect(props.onRoleChange).toHaveBeenCalledWith("sales");
  });

  test("the key fields stay empty whatever is typed", () => {
    renderView({ section: "connections" });
    for (const id of ["settings-key-xai", "settings-key-anthropic", "settings-key-openai"]) {
      const field = byId(id) as HTMLInputElement;
      fireEvent.change(field, { target: { value: "sk-secret" } });
      expect(field.value).toBe("");
    }
    expect((byId("settings-key-anthropic") as HTMLInputElement).placeholder).toBe("sk-ant-…");
  });

  test("usage with a key: the directory's figures, the default rates when it gives none", async () => {
    registerAndActivateCommunity(LOOPBACK);
    const directory = installFakeDirectory();
    directory.route("GET /usage/summary", {
      body: { onDemand: { spentUsd: 1.5, unlimited: true }, tokens: { inputTokens: 1200, outputTokens: 34 }, weekly: { percent: 12.4, resetInDays: 3 } },
    });
    renderView({ section: "usage" });
    await waitFor(() => expect(byId("settings-usage-ondemand").textContent).toBe("$1.50/Unlimited"));
    expect(byId("settings-usage-tokens").textContent).toBe(`${(1200).toLocaleString()} / 34`);
    const text = byId("settings-znb-usage").textContent ?? "";
    expect(text).toContain("Default Host model at $2 / $6 per 1M tokens");
    expect(text).toContain("Resets in 3 days · display gauge only12%");
    expect(directory.requests.map((r) => r.path)).toEqual(["/directory/usage/summary"]);
  });

  test("environment: the community's URLs, liveness and the chat session", () => {
    registerAndActivateCommunity(LOOPBACK);
    const { show } = renderView({ section: "environment", relayLivenessLoading: true });
    expect(byId("settings-tenant-url").textContent).toBe("ws://127.0.0.1:3000");
    expect(byId("settings-kavel-host").textContent).toBe("127.0.0.1:3000");
    expect(byId("settings-relay-liveness").textContent).toBe("Checking…");
    show({ section: "environment", relayLivenessLoading: false, relayLiveness: false, relayConnectionState: "error", relayConnectionDetail: "closed" });
    expect(byId("settings-relay-liveness").textContent).toBe("Unreachable");
    expect(byId("settings-relay-status").textContent).toBe("Error — closed");
    show({ section: "environment", relayLivenessLoading: false, relayLiveness: true, relayConnectionState: "connected" });
    expect([byId("settings-relay-liveness").textContent, byId("settings-relay-status").textContent]).toEqual(["Reachable", "Connected"]);
    expect(byId("settings-harness-mode").textContent).toBe("Remote Host Computer");
    switchCommunity(getHostRegistry().hosts[0]!.hostOrigin);
  });
});
