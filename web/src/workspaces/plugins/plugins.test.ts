import { describe, expect, test, vi } from "vitest";
import type { DirectoryContext } from "../../directory/client";
import { installFakeDirectory } from "../../../test/fake-directory";
import {
  BOT_STUBS,
  PLUGIN_CATALOG,
  PLUGIN_CATEGORIES,
  connectorStatusClass,
  connectorStatusLabel,
  isApiKeyPlugin,
  isMarketplaceConnector,
  marketplaceConnectorIds,
  pluginCategoryLabel,
  pluginSections,
  pluginsInCategory,
} from "./catalog";
import { beginPluginAuthorization, connectPluginWithCredentials, disconnectPlugin, pluginFailureText, startPluginConnect } from "./connect";
import { installedPluginIds, installedPluginsKey, saveInstalledPluginIds } from "./installed";

const KEY = "a".repeat(64);
const ctx: DirectoryContext = { directoryHttpUrl: "https://tavrin.test/directory", communityHost: "tavrin.test", pubkey: KEY };
const byId = (id: string) => PLUGIN_CATALOG.find((p) => p.id === id)!;
const names = (plugins: { name: string }[]) => plugins.map((p) => p.name);

describe("catalogue", () => {
  test("ten featured private plugins, each its own connector; the api-key ones carry their fields", () => {
    expect(PLUGIN_CATALOG.map((p) => p.id)).toEqual([
      "gmail", "calendar", "trello", "apollo", "namecheap", "digitalocean", "netlify", "outlook", "teams", "ringcentral",
    ]);
    expect(PLUGIN_CATALOG.every((p) => p.featured && p.private && p.connector === p.id)).toBe(true);
    expect(marketplaceConnectorIds()).toEqual(PLUGIN_CATALOG.map((p) => p.id));
    expect(PLUGIN_CATALOG.filter(isApiKeyPlugin).map((p) => [p.id, p.apiKeyFields?.map((f) => `${f.name}${f.required ? " R" : ""}${f.secret ? " S" : ""}`)])).toEqual([
      ["trello", ["apiKey R S", "token R S"]],
      ["apollo", ["apiKey R S"]],
      ["namecheap", ["apiUser R", "apiKey R S", "username", "clientIp R"]],
      ["digitalocean", ["token R S"]],
      ["netlify", ["token R S"]],
    ]);
    expect(PLUGIN_CATALOG.filter((p) => !isApiKeyPlugin(p)).every((p) => p.apiKeyFields === undefined)).toBe(true);
    expect(BOT_STUBS).toHaveLength(3);
  });

  test.each([
    ["gmail", true],
    ["ringcentral", true],
    ["github", false],
    ["", false],
    ["Gmail", false],
  ])("isMarketplaceConnector(%j) is %s", (id, expected) => {
    expect(isMarketplaceConnector(id)).toBe(expected);
  });

  test("category labels, and an unknown id as itself", () => {
    expect(PLUGIN_CATEGORIES.map((c) => pluginCategoryLabel(c.id))).toEqual([
      "All", "Featured", "Agent Orchestration", "Canvas", "Customer Support", "Data & Analytics", "More",
    ]);
    expect(pluginCategoryLabel("voice")).toBe("voice");
  });

  test("plugins in a category", () => {
    expect(pluginsInCategory("all")).toHaveLength(10);
    expect(pluginsInCategory("featured")).toHaveLength(10);
    expect(names(pluginsInCategory("more"))).toEqual(["Namecheap", "DigitalOcean", "Netlify"]);
    expect(pluginsInCategory("canvas")).toEqual([]);
  });

  const shown = (category: string, search: string) => pluginSections(category, search).map((s) => [s.label, names(s.plugins)]);

  test.each([
    ["all", "", [["Featured", names([...PLUGIN_CATALOG])]]],
    ["all", "mail", [["Featured", ["Gmail", "Outlook"]]]],
    ["featured", "  MAIL ", [["Featured", ["Gmail", "Outlook"]]]],
    ["customer-support", "", [["Customer Support", ["Gmail", "Apollo.io", "Outlook", "RingCentral"]]]],
    ["agent-orchestration", "", [["Agent Orchestration", ["Calendar", "Trello", "Teams"]]]],
    ["more", "droplets", [["More", ["DigitalOcean"]]]],
    ["canvas", "", []],
    ["data-analytics", "", []],
    ["all", "nothing like it", []],
  ])("sections of %j searching %j", (category, search, expected) => {
    expect(shown(category, search)).toEqual(expected);
  });
});

describe("connector status", () => {
  test.each([
    ["connected", "Connected", "text-green-600 dark:text-green-400"],
    ["error", "Error", "text-destructive"],
    ["pending", "Not connected", "text-muted-foreground"],
    [undefined, "Not connected", "text-muted-foreground"],
  ])("%s", (status, label, className) => {
    expect([connectorStatusLabel(status), connectorStatusClass(status)]).toEqual([label, className]);
  });
});

describe("added plugins", () => {
  test.each([
    ["wss://north.tavrin.test", KEY, `tavrin-plugins-installed:wss://north.tavrin.test:${KEY}`],
    ["  wss://north.tavrin.test ", ` ${KEY} `, `tavrin-plugins-installed:wss://north.tavrin.test:${KEY}`],
    ["", KEY, `tavrin-plugins-installed:local:${KEY}`],
    [undefined, null, "tavrin-plugins-installed:local:anon"],
    ["wss://north.tavrin.test", "  ", "tavrin-plugins-installed:wss://north.tavrin.test:anon"],
  ])("the key for %j and %j", (tenant, pubkey, key) => {
    expect(installedPluginsKey(tenant, pubkey)).toBe(key);
  });

  test("kept per community and member, without repeats, in first-seen order", () => {
    saveInstalledPluginIds("wss://a.test", KEY, ["gmail", "trello", "gmail", "netlify"]);
    expect(localStorage.getItem(installedPluginsKey("wss://a.test", KEY))).toBe('["gmail","trello","netlify"]');
    expect(installedPluginIds("wss://a.test", KEY)).toEqual(["gmail", "trello", "netlify"]);
    expect(installedPluginIds("wss://b.test", KEY)).toEqual([]);
    expect(installedPluginIds("wss://a.test", "b".repeat(64))).toEqual([]);
  });

  test.each(["not json", '{"gmail":true}', '"gmail"', "null", "", '["gmail", 3, null, {"id":"x"}, "teams"]'])(
    "the stored text %j reads as its text ids only",
    (text) => {
      localStorage.setItem(installedPluginsKey("wss://a.test", KEY), text);
      expect(installedPluginIds("wss://a.test", KEY)).toEqual(text.startsWith("[") ? ["gmail", "teams"] : []);
    },
  );

  test("without local storage: an empty list, and saving writes nothing", () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(installedPluginIds("wss://a.test", KEY)).toEqual([]);
    expect(() => saveInstalledPluginIds("wss://a.test", KEY, ["gmail"])).not.toThrow();
  });
});

describe("connecting through the directory", () => {
  test("the three operations refuse another connector before any request", async () => {
    const directory = installFakeDirectory();
    await expect(startPluginConnect(ctx, "github")).rejects.toThrow("not_marketplace_plugin:github");
    await expect(connectPluginWithCredentials(ctx, "", { token: "t" })).rejects.toThrow("not_marketplace_plugin:");
    await expect(disconnectPlugin(ctx, "../members")).rejects.toThrow("not_marketplace_plugin:../members");
    expect(directory.bridge.calls).toEqual([]);
  });

  test("credentials are the body of the connect request; disconnect is a DELETE", async () => {
    const directory = installFakeDirectory();
    directory.route("POST /connectors/namecheap/connect", { body: { connected: true } });
    directory.route("DELETE /connectors/namecheap", { body: {} });
    const credentials = { apiUser: "wren", apiKey: "nc-secret-1", clientIp: "203.0.113.9" };
    await expect(connectPluginWithCredentials(ctx, "namecheap", credentials)).resolves.toEqual({ connected: true });
    await disconnectPlugin(ctx, "namecheap");
    expect(directory.requests.map((r) => [r.method, r.path, r.body, r.headers["X-Platform-Pubkey"]])).toEqual([
      ["POST", "/directory/connectors/namecheap/connect", credentials, KEY],
      ["DELETE", "/directory/connectors/namecheap", undefined, KEY],
    ]);
  });

  test.each([
    ["an https address", "https://accounts.example.com/o/oauth2/auth?state=x y", "https://accounts.example.com/o/oauth2/auth?state=x%20y"],
    ["surrounding blanks", "  http://127.0.0.1:5/authorize ", "http://127.0.0.1:5/authorize"],
    ["a script address", "javascript:alert(document.cookie)", undefined],
    ["another scheme", "file:///etc/passwd", undefined],
    ["credentials in the address", "https://user:pass@accounts.example.com/auth", undefined],
    ["no address at all", undefined, undefined],
    ["an address that is not text", 42, undefined],
    ["an empty address", "", undefined],
  ])("the authorisation address: %s", async (_name, authorizeUrl, opened) => {
    const directory = installFakeDirectory();
    directory.route("POST /connectors/gmail/connect", { body: { connected: false, authorizeUrl } });
    const started = beginPluginAuthorization(ctx, byId("gmail"));
    if (opened === undefined) await expect(started).rejects.toThrow(/^Could not start Gmail Connect$/);
    else await expect(started).resolves.toBe(opened);
  });

  test("a refused connect fails with the directory's message", async () => {
    const directory = installFakeDirectory();
    directory.route("POST /connectors/gmail/connect", { status: 409, body: { error: "oauth_unconfigured", message: "Gmail is not set up on this Host." } });
    const failure = await beginPluginAuthorization(ctx, byId("gmail")).catch((e: unknown) => e);
    expect(pluginFailureText(failure, "fallback")).toBe("Gmail is not set up on this Host.");
  });

  test.each([
    [new Error("Token abc123 rejected for abc123"), ["abc123", ""], "Token ••• rejected for •••"],
    [new Error(""), ["x"], "Could not Connect Trello"],
    [new Error("   "), [], "Could not Connect Trello"],
    [{ message: "not an error" }, [], "Could not Connect Trello"],
    ["refused", [], "refused"],
  ])("failure text of %j", (error, secrets, text) => {
    expect(pluginFailureText(error, "Could not Connect Trello", secrets)).toBe(text);
  });
});
