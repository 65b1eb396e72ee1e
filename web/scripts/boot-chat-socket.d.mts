import type { Plugin } from "vite";
export interface ChatSocketTarget {
  url: string;
  relay: string;
}
export declare function defaultChatSocket(values: { tenantUrl?: string; tenantHost?: string }): ChatSocketTarget | null;
export declare const DEFAULT_CHAT_SOCKET_MARK: string;
export declare function bootChatSocketPlugin(): Plugin;
