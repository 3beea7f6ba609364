// The two layout slots as the test reads them: text, parsed layout (null
// when it is not JSON) and save number; `newest` is the slot with the highest
// save number among those that parse.
const SLOTS = ['hearthlog_layout_v1', 'hearthlog_layout_v1_b'];
const readSlots = async () => {
  const slots = [];
  for (const key of SLOTS) {
    const text = await pageStore('get', key);
    let layout = null;
    try {
      layout = JSON.parse(text);
    } catch {
      layout = null;
    }
    slots.push({ key, text, layout, save: typeof layout?.save === 'number' ? layout.save : -1 });
  }
  const newest = slots.reduce((a, b) => (b.save > a.save ? b : a));
  return { slots, newest };
};
// The record ids the records tab lists, in order.
const listedIds = () => [...document.querySelectorAll('.recMini')].map((el) => el.dataset.recordId);
