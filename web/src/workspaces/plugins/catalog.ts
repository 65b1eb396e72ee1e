// The plugins marketplace's catalogue: plugins that connect a member's own accounts at outside
// services to the community, each backed by a connector of the directory service.

export type PluginAuthKind = "oauth2" | "api_key";

export interface ApiKeyField {
  name: string;
  label: string;
  required: boolean;
  /** Masked while typed. */
  secret: boolean;
}

export interface MarketplacePlugin {
  id: string;
  name: string;
  description: string;
  categories: readonly string[];
  featured: boolean;
  /** The plugin connects the member's own account. */
  private: boolean;
  /** Fill of its mark. */
  accent: string;
  /** One or two letters. */
  mark: string;
  /** The directory's connector id. */
  connector: string;
  authKind: PluginAuthKind;
  apiKeyFields?: readonly ApiKeyField[];
}

export interface PluginCategory {
  id: string;
  label: string;
}

export const PLUGIN_CATEGORIES: readonly PluginCategory[] = Object.freeze([
  { id: "all", label: "All" },
  { id: "featured", label: "Featured" },
  { id: "agent-orchestration", label: "Agent Orchestration" },
  { id: "canvas", label: "Canvas" },
  { id: "customer-support", label: "Customer Support" },
  { id: "data-analytics", label: "Data & Analytics" },
  { id: "more", label: "More" },
]);

/** The categories that have sections of their own, in the order they are shown. */
export const PLUGIN_SECTION_CATEGORIES: readonly string[] = Object.freeze([
  "agent-orchestration",
  "canvas",
  "customer-support",
  "data-analytics",
  "more",
]);

/** Fill of the selected tab and category, and the colour of "View all". */
export const MARKETPLACE_ACCENT = "#635ee7";

const field = (name: string, label: string, flags: { required?: boolean; secret?: boolean } = {}): ApiKeyField => ({
  name,
  label,
  required: flags.required === true,
  secret: flags.secret === true,
});
const requiredSecret = { required: true, secret: true };

type Entry = Pick<MarketplacePlugin, "id" | "name" | "description" | "accent" | "mark" | "authKind" | "apiKeyFields"> & {
  category: string;
};

function plugin({ category, ...entry }: Entry): MarketplacePlugin {
  return Object.freeze({ ...entry, categories: Object.freeze(["featured", category]), featured: true, private: true, connector: entry.id });
}

export const PLUGIN_CATALOG: readonly MarketplacePlugin[] = Object.freeze([
  plugin({
    id: "gmail",
    name: "Gmail",
    description: "Read, create, and send mail from your Gmail in Agents.",
    category: "customer-support",
    accent: "#ea4335",
    mark: "G",
    authKind: "oauth2",
  }),
  plugin({
    id: "calendar",
    name: "Calendar",
    description: "List and search upcoming events in Agents.",
    category: "agent-orchestration",
    accent: "#4285f4",
    mark: "C",
    authKind: "oauth2",
  }),
  plugin({
    id: "trello",
    name: "Trello",
    description: "List and search your Trello boards and cards.",
    category: "agent-orchestration",
    accent: "#0079bf",
    mark: "Tr",
    authKind: "api_key",
    apiKeyFields: [field("apiKey", "Trello API key", requiredSecret), field("token", "Trello token", requiredSecret)],
  }),
  plugin({
    id: "apollo",
    name: "Apollo.io",
    description: "Search people and organizations in Apollo.io.",
    category: "customer-support",
    accent: "#fca311",
    mark: "Ap",
    authKind: "api_key",
    apiKeyFields: [field("apiKey", "Apollo.io API key", requiredSecret)],
  }),
  plugin({
    id: "namecheap",
    name: "Namecheap",
    description: "List and look up your Namecheap domains.",
    category: "more",
    accent: "#de3723",
    mark: "Nc",
    authKind: "api_key",
    apiKeyFields: [
      field("apiUser", "Namecheap API user", { required: true }),
      field("apiKey", "Namecheap API key", requiredSecret),
      field("username", "Namecheap username (optional)"),
      field("clientIp", "Whitelisted client IP", { required: true }),
    ],
  }),
  plugin({
    id: "digitalocean",
    name: "DigitalOcean",
    description: "List droplets and domains on DigitalOcean.",
    category: "more",
    accent: "#0080ff",
    mark: "DO",
    authKind: "api_key",
    apiKeyFields: [field("token", "DigitalOcean personal access token", requiredSecret)],
  }),
  plugin({
    id: "netlify",
    name: "Netlify",
    description: "List sites and deploys on Netlify.",
    category: "more",
    accent: "#00c7b7",
    mark: "Nf",
    authKind: "api_key",
    apiKeyFields: [field("token", "Netlify personal access token", requiredSecret)],
  }),
  plugin({
    id: "outlook",
    name: "Outlook",
    description: "List and search Outlook mail in Agents.",
    category: "customer-support",
    accent: "#0078d4",
    mark: "Ol",
    authKind: "oauth2",
  }),
  plugin({
    id: "teams",
    name: "Teams",
    description: "List Teams, channels, and chats in Agents.",
    category: "agent-orchestration",
    accent: "#6264a7",
    mark: "Tm",
    authKind: "oauth2",
  }),
  plugin({
    id: "ringcentral",
    name: "RingCentral",
    description: "Connect your RingCentral account. Inbound calls show while you are in the app.",
    category: "customer-support",
    accent: "#ff7a00",
    mark: "RC",
    authKind: "oauth2",
  }),
]);

export interface BotStub {
  id: string;
  name: string;
  description: string;
}

/** The Bots tab's entries: shown, with nothing to do yet. */
export const BOT_STUBS: readonly BotStub[] = Object.freeze([
  { id: "ostra", name: "Ostra", description: "The community's own agent: answers, drafts and runs routines." },
  { id: "triage", name: "Triage", description: "Sorts incoming support requests and hands them to the right channel." },
  { id: "scribe", name: "Scribe", description: "Writes meeting notes and summaries of long threads." },
]);

export function marketplaceConnectorIds(): string[] {
  return PLUGIN_CATALOG.map((p) => p.connector);
}

export function isMarketplaceConnector(connectorId: string): boolean {
  return connectorId !== "" && PLUGIN_CATALOG.some((p) => p.connector === connectorId);
}

export function isApiKeyPlugin(plugin: Pick<MarketplacePlugin, "authKind">): boolean {
  return plugin.authKind === "api_key";
}

/** All plugins for "all", the featured ones for "featured", else those in the category. */
export function pluginsInCategory(categoryId: string): MarketplacePlugin[] {
  if (categoryId === "all") return [...PLUGIN_CATALOG];
  if (categoryId === "featured") return PLUGIN_CATALOG.filter((p) => p.featured);
  return PLUGIN_CATALOG.filter((p) => p.categories.includes(categoryId));
}

export function pluginCategoryLabel(categoryId: string): string {
  return PLUGIN_CATEGORIES.find((c) => c.id === categoryId)?.label ?? categoryId;
}

export interface PluginSection {
  /** "featured" or one of PLUGIN_SECTION_CATEGORIES. */
  id: string;
  label: string;
  plugins: MarketplacePlugin[];
}

/** At most this many cards per category section; "View all" chooses the category. */
export const SECTION_CARD_LIMIT = 6;

/** Whether the plugin's name or description contains the search (trimmed, any case). */
function matchesSearch(plugin: MarketplacePlugin, needle: string): boolean {
  return needle === "" || plugin.name.toLowerCase().includes(needle) || plugin.description.toLowerCase().includes(needle);
}

/** The plugins of the category that the search leaves. */
export function listedPlugins(categoryId: string, search: string): MarketplacePlugin[] {
  const needle = search.trim().toLowerCase();
  return pluginsInCategory(categoryId).filter((p) => matchesSearch(p, needle));
}

/**
 * The sections the plugins tab shows for a category and search: "Featured" (for "all" and
 * "featured") with every listed featured plugin, then one per category section. Under "all" a
 * category section holds that category's plugins that are not featured; under a single category
 * it holds every listed plugin of it. Category sections hold at most SECTION_CARD_LIMIT cards;
 * empty sections are left out, so no section at all means nothing matched.
 */
export function pluginSections(categoryId: string, search: string): PluginSection[] {
  const needle = search.trim().toLowerCase();
  const listed = listedPlugins(categoryId, search);
  const sections: PluginSection[] = [];
  if (categoryId === "all" || categoryId === "featured") {
    const featured = listed.filter((p) => p.featured);
    if (featured.length > 0) sections.push({ id: "featured", label: pluginCategoryLabel("featured"), plugins: featured });
  }
  for (const id of PLUGIN_SECTION_CATEGORIES) {
    if (categoryId !== "all" && categoryId !== id) continue;
    const plugins =
      categoryId === "all"
        ? PLUGIN_CATALOG.filter((p) => p.categories.includes(id) && !p.featured && matchesSearch(p, needle))
        : listed.filter((p) => p.categories.includes(id));
    if (plugins.length > 0) sections.push({ id, label: pluginCategoryLabel(id), plugins: plugins.slice(0, SECTION_CARD_LIMIT) });
  }
  return sections;
}

/** A connector status as people read it. */
export function connectorStatusLabel(status: unknown): string {
  if (status === "connected") return "Connected";
  if (status === "error") return "Error";
  return "Not connected";
}

/** The text colour of a connector status. */
export function connectorStatusClass(status: unknown): string {
  if (status === "connected") return "text-green-600 dark:text-green-400";
  if (status === "error") return "text-destructive";
  return "text-muted-foreground";
}
