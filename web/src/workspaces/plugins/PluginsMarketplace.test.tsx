import { beforeEach, describe, expect, test, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { getHostRegistry, registerCommunity, switchCommunity } from "../../platform/communities";
import { resolveServiceConfig } from "../../platform/serviceConfig";
import { installFakeDirectory, type FakeDirectory } from "../../../test/fake-directory";
import { installedPluginIds, installedPluginsKey } from "./installed";
import { PluginsMarketplace } from "./PluginsMarketplace";
import { PluginsSidebarButton } from "./PluginsSidebarButton";
import { pressAndRelease } from "../../../test/clicks";

const KEY = "c".repeat(64);
const OPEN_URL = "plugin:opener|open_url";

let directory: FakeDirectory;
const home = getHostRegistry().activeHostOrigin;

beforeEach(() => {
  act(() => void switchCommunity(home));
  directory = installFakeDirectory();
  directory.bridge.answer(OPEN_URL, { ok: null });
});

const tenantUrl = () => resolveServiceConfig().tenantUrl;
const byTestId = (id: string) => screen.getByTestId(id);
const cardIds = () => screen.queryAllByTestId(/^plugin-card-/).map((c) => c.dataset.testid!.slice("plugin-card-".length));
const click = (id: string) => fireEvent.click(byTestId(id));
const settle = () => act(async () => {});

function renderMarketplace(pubkey: string | null = KEY) {
  const onClose = vi.fn();
  const view = render(<PluginsMarketplace open onClose={onClose} pubkey={pubkey} />);
  const reopen = (open = true, key: string | null = pubkey) => view.rerender(<PluginsMarketplace open={open} onClose={onClose} pubkey={key} />);
  return { onClose, reopen, view };
}

/** A directory answer held back until `release` is called. */
function heldReply(body: unknown, status = 200) {
  let release: () => void = () => {};
  const reply = () => new Promise<{ status: number; body: unknown }>((resolve) => (release = () => resolve({ status, body })));
  return { reply, release: () => act(async () => release()) };
}


describe("the marketplace dialog", () => {
  test("opens into the body on the plugins tab; the bots tab lists the stubs; Escape, the backdrop and Close close it", () => {
    const { onClose, view } = renderMarketplace();
    const dialog = byTestId("plugins-modal");
    expect(view.container.contains(dialog)).toBe(false);
    expect(document.body.contains(dialog)).toBe(true);
    expect(screen.getByRole("dialog", { name: "Plugins" })).toBe(dialog);
    expect(byTestId("plugins-tab-plugins").getAttribute("aria-selected")).toBe("true");
    expect(byTestId("plugins-installed-strip").textContent).toMatch(/^GCTrAp0 installed · 0 private$/);

    click("plugins-tab-bots");
    expect(screen.queryByTestId("plugins-plugins-panel")).toBeNull();
    expect(byTestId("plugins-bots-panel").textContent).toContain("Bot catalog stubs — install paths stay on the Bots sidebar for now.");
    expect(screen.getAllByTestId(/^bot-stub-/)).toHaveLength(3);

    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    pressAndRelease(byTestId("plugins-modal-overlay"), byTestId("plugins-modal-overlay"));
    fireEvent.keyDown(document, { key: "Escape" });
    click("plugins-modal-close");
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  test("search, pills and View all choose what is listed; nothing listed shows the empty text", () => {
    renderMarketplace();
    expect(cardIds()).toHaveLength(10);
    fireEvent.change(byTestId("plugins-search"), { target: { value: "MAIL" } });
    expect(cardIds()).toEqual(["gmail", "outlook"]);
    fireEvent.change(byTestId("plugins-search"), { target: { value: "" } });

    click("plugins-pill-customer-support");
    expect(byTestId("plugins-pill-customer-support").getAttribute("aria-pressed")).toBe("true");
    expect(screen.queryByTestId("plugins-section-featured")).toBeNull();
    expect(within(byTestId("plugins-section-customer-support")).getByText("Customer Support")).toBeTruthy();
    expect(cardIds()).toEqual(["gmail", "apollo", "outlook", "ringcentral"]);

    click("plugins-pill-canvas");
    expect(cardIds()).toEqual([]);
    expect(byTestId("plugins-empty").textContent).toBe("No plugins match your search.");

    click("plugins-pill-all");
    fireEvent.click(within(byTestId("plugins-section-featured")).getByText("View all"));
    expect(byTestId("plugins-pill-featured").getAttribute("aria-pressed")).toBe("true");
  });

  test("reopening starts afresh", () => {
    const { reopen } = renderMarketplace();
    fireEvent.change(byTestId("plugins-search"), { target: { value: "trello" } });
    click("plugins-pill-agent-orchestration");
    click("plugins-tab-bots");
    reopen(false);
    expect(screen.queryByTestId("plugins-modal")).toBeNull();
    reopen(true);
    expect(byTestId("plugins-tab-plugins").getAttribute("aria-selected")).toBe("true");
    expect((byTestId("plugins-search") as HTMLInputElement).value).toBe("");
    expect(byTestId("plugins-pill-all").getAttribute("aria-pressed")).toBe("true");
  });
});

describe("connecting with OAuth", () => {
  test("without a key: the sign-in text and no request; the added list goes under anon", () => {
    renderMarketplace(null);
    click("plugin-add-gmail");
    expect(byTestId("plugins-gmail-error").textContent).toBe("Sign in to Connect Gmail.");
    expect(directory.bridge.calls).toEqual([]);
    expect(installedPluginsKey(tenantUrl(), null)).toMatch(/:anon$/);
  });

  test("Gmail opens the normalised authorisation address and is added at once, per community and member", async () => {
    directory.route("POST /connectors/gmail/connect", { body: { connected: false, authorizeUrl: " https://accounts.example.test/auth?scope=mail read" } });
    const { reopen } = renderMarketplace();
    click("plugin-add-gmail");
    await settle();
    expect(directory.bridge.callsOf(OPEN_URL).map((c) => c.args)).toEqual([{ url: "https://accounts.example.test/auth?scope=mail%20read" }]);
    expect(byTestId("plugin-card-gmail").dataset.installed).toBe("true");
    expect(byTestId("plugin-added-gmail").textContent).toBe("Added");
    expect(byTestId("plugins-installed-strip").textContent).toMatch(/^G1 installed · 1 private$/);
    expect(installedPluginIds(tenantUrl(), KEY)).toEqual(["gmail"]);

    reopen(false);
    reopen(true);
    expect(byTestId("plugin-card-gmail").dataset.installed).toBe("true");
    reopen(true, "d".repeat(64));
    expect(byTestId("plugin-card-gmail").dataset.installed).toBe("false");
    reopen(true, KEY);
    act(() => void switchCommunity(registerCommunity({ slug: "north" }).hostOrigin));
    expect(byTestId("plugin-card-gmail").dataset.installed).toBe("false");
  });

  test.each([
    ["a script address", "javascript:alert(1)"],
    ["credentials in the address", "https://user:secret@accounts.example.test/auth"],
    ["no address", undefined],
  ])("%s is a failed connect: nothing opened, nothing added", async (_name, authorizeUrl) => {
    directory.route("POST /connectors/gmail/connect", { body: { connected: false, authorizeUrl } });
    renderMarketplace();
    click("plugin-add-gmail");
    await settle();
    expect(byTestId("plugins-gmail-error").textContent).toBe("Could not start Gmail Connect");
    expect(directory.bridge.callsOf(OPEN_URL)).toEqual([]);
    expect(byTestId("plugin-card-gmail").dataset.installed).toBe("false");
    expect(installedPluginIds(tenantUrl(), KEY)).toEqual([]);
  });

  test("one operation at a time: while Gmail starts, another Connect does nothing", async () => {
    const held = heldReply({ authorizeUrl: "https://accounts.example.test/auth" });
    directory.route("POST /connectors/gmail/connect", held.reply);
    renderMarketplace();
    click("plugin-add-gmail");
    await settle();
    expect(byTestId("plugin-add-gmail").textContent).toBe("Opening…");
    expect((byTestId("plugin-add-gmail") as HTMLButtonElement).disabled).toBe(true);
    click("plugin-add-outlook");
    click("plugin-add-trello");
    expect(screen.queryByTestId("plugin-apikey-form-trello")).toBeNull();
    await held.release();
    expect(directory.requests.map((r) => r.path)).toEqual(["/directory/connectors/gmail/connect"]);
    expect(byTestId("plugin-card-gmail").dataset.installed).toBe("true");
  });
});

describe("connecting with API credentials", () => {
  const fill = (values: Record<string, string>) => {
    for (const [name, value] of Object.entries(values)) fireEvent.change(byTestId(`plugin-apikey-namecheap-${name}`), { target: { value } });
  };
  const SECRET = "nc-7f3a9-very-secret";

  test("the Namecheap form: four fields, only the API key masked, the username optional, not sent while a required field is empty", () => {
    renderMarketplace();
    click("plugin-add-namecheap");
    const form = byTestId("plugin-apikey-form-namecheap");
    expect(within(form).getByText("Connect Namecheap")).toBeTruthy();
    expect(form.textContent).toContain("Stored per user + Host in user_connectors. Secrets never go to Settings.");
    const inputs = ["apiUser", "apiKey", "username", "clientIp"].map((n) => byTestId(`plugin-apikey-namecheap-${n}`) as HTMLInputElement);
    expect(inputs.map((i) => [i.type, i.required])).toEqual([
      ["text", true],
      ["password", true],
      ["text", false],
      ["text", true],
    ]);
    expect(screen.getByLabelText("Namecheap API key")).toBe(inputs[1]);
    fill({ apiUser: "wren", apiKey: SECRET });
    fireEvent.submit(form);
    expect(directory.requests).toEqual([]);

    click("plugin-apikey-cancel-namecheap");
    expect(screen.queryByTestId("plugin-apikey-form-namecheap")).toBeNull();
    click("plugin-add-namecheap");
    expect((byTestId("plugin-apikey-namecheap-apiKey") as HTMLInputElement).value).toBe("");
  });

  test("a drag between a field and the backdrop, either way, keeps the dialog and what was typed", () => {
    const { onClose } = renderMarketplace();
    click("plugin-add-namecheap");
    fill({ apiKey: SECRET });
    const field = byTestId("plugin-apikey-namecheap-apiKey");
    const overlay = byTestId("plugins-modal-overlay");
    pressAndRelease(field, overlay);
    pressAndRelease(overlay, field);
    expect(onClose).not.toHaveBeenCalled();
    expect((byTestId("plugin-apikey-namecheap-apiKey") as HTMLInputElement).value).toBe(SECRET);
  });

  test("accepted: the typed values are the body, the plugin is added, the form closes; the secret is kept nowhere", async () => {
    const log = vi.spyOn(console, "log");
    const warn = vi.spyOn(console, "warn");
    const error = vi.spyOn(console, "error");
    const held = heldReply({ connected: true });
    directory.route("POST /connectors/namecheap/connect", held.reply);
    renderMarketplace();
    click("plugin-add-namecheap");
    fill({ apiUser: "wren", apiKey: SECRET, clientIp: "203.0.113.9" });
    click("plugin-apikey-save-namecheap");
    await settle();
    expect(byTestId("plugin-apikey-save-namecheap").textContent).toBe("Saving…");
    expect((byTestId("plugin-apikey-save-namecheap") as HTMLButtonElement).disabled).toBe(true);
    await held.release();
    expect(directory.requests.map((r) => r.body)).toEqual([{ apiUser: "wren", apiKey: SECRET, clientIp: "203.0.113.9" }]);
    expect(screen.queryByTestId("plugin-apikey-form-namecheap")).toBeNull();
    expect(byTestId("plugin-card-namecheap").dataset.installed).toBe("true");
    const contents = (storage: Storage) => Object.keys(storage).map((k) => `${k}=${storage.getItem(k)}`).join("\n");
    expect(contents(localStorage)).toContain("namecheap");
    expect(contents(localStorage) + contents(sessionStorage)).not.toContain(SECRET);
    for (const spy of [log, warn, error]) expect(JSON.stringify(spy.mock.calls)).not.toContain(SECRET);
  });

  test("refused: the directory's message (the secret blanked out), the form stays, nothing added", async () => {
    directory.route("POST /connectors/namecheap/connect", { status: 400, body: { error: "invalid_credentials", message: `API key ${SECRET} was refused by Namecheap` } });
    renderMarketplace();
    click("plugin-add-namecheap");
    fill({ apiUser: "wren", apiKey: SECRET, clientIp: "203.0.113.9" });
    click("plugin-apikey-save-namecheap");
    await settle();
    expect(byTestId("plugins-namecheap-error").textContent).toBe("API key ••• was refused by Namecheap");
    expect(byTestId("plugin-apikey-form-namecheap")).toBeTruthy();
    expect(byTestId("plugin-card-namecheap").dataset.installed).toBe("false");
    expect(installedPluginIds(tenantUrl(), KEY)).toEqual([]);
  });
});

describe("disconnecting", () => {
  test("sends the DELETE, reads Removing… meanwhile, then drops the plugin from the list", async () => {
    localStorage.setItem(installedPluginsKey(tenantUrl(), KEY), '["gmail","trello"]');
    const held = heldReply({});
    directory.route("DELETE /connectors/gmail", held.reply);
    renderMarketplace();
    click("plugin-disconnect-gmail");
    await settle();
    expect(byTestId("plugin-disconnect-gmail").textContent).toBe("Removing…");
    await held.release();
    expect(directory.requests.map((r) => `${r.method} ${r.path}`)).toEqual(["DELETE /directory/connectors/gmail"]);
    expect(byTestId("plugin-card-gmail").dataset.installed).toBe("false");
    expect(installedPluginIds(tenantUrl(), KEY)).toEqual(["trello"]);
  });

  test("a failure shows the directory client's text and keeps the plugin; no key gives the sign-in text", async () => {
    localStorage.setItem(installedPluginsKey(tenantUrl(), KEY), '["gmail"]');
    localStorage.setItem(installedPluginsKey(tenantUrl(), null), '["gmail"]');
    directory.route("DELETE /connectors/gmail", { status: 502, body: "" });
    const { reopen } = renderMarketplace();
    click("plugin-disconnect-gmail");
    await settle();
    expect(byTestId("plugins-gmail-error").textContent).toBe("Directory request failed (502)");
    expect(byTestId("plugin-card-gmail").dataset.installed).toBe("true");
    reopen(true, null);
    click("plugin-disconnect-gmail");
    expect(byTestId("plugins-gmail-error").textContent).toBe("Sign in to Disconnect Gmail.");
    expect(directory.requests).toHaveLength(1);
  });
});

test("the sidebar button", () => {
  const onClick = vi.fn();
  render(<PluginsSidebarButton onClick={onClick} />);
  expect(byTestId("sidebar-plugins-button").textContent).toBe("Plugins");
  click("sidebar-plugins-button");
  expect(onClick).toHaveBeenCalledOnce();
});
