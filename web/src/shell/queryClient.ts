import { QueryClient } from "@tanstack/react-query";

/**
 * The page's one query client: every server-state query lives here. It is made once and outlives
 * every shell; a community switch empties it.
 */
export const appQueryClient = new QueryClient();
