export * from "./model";
export { createSupportTicket, fetchSupportTickets, updateSupportTicketStatus } from "./directory";
export { LOCAL_TICKETS_KEY, createLocalTicket, listLocalTickets, readLocalTickets, updateLocalTicketStatus, writeLocalTickets } from "./localStore";
export { compressScreenshot, decodeScreenshot, fitWithin, readAsDataUrl } from "./screenshot";
export { notifyTicketSubmitted, ticketContext } from "./notice";
export { useCreateSupportTicket, useSupportTickets, useUpdateTicketStatus } from "./hooks";
export { LazyTicketsPanel } from "./LazyTicketsPanel";
export type { TicketsPanelProps } from "./TicketsPanel";
