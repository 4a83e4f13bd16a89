// The records exchanged with the back end, in their JSON forms: the page imports them from here.
// They are written from the back end's field tables (records.gen.ts), never by hand.
export type * from "./records.gen";
