export * from "./catalog";
export { connectPluginWithCredentials, disconnectPlugin, startPluginConnect } from "./connect";
export { installedPluginIds, installedPluginsKey, saveInstalledPluginIds } from "./installed";
export { openExternalLink, openUrlExternally } from "../../platform/openUrl";
export { PluginCard } from "./PluginCard";
export { PluginMark } from "./PluginMark";
export { PluginsMarketplace } from "./PluginsMarketplace";
export { PluginsSidebarButton } from "./PluginsSidebarButton";
