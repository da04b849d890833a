// What IBM's Equal Access checker asks a person to review on the page, reviewed once, each with
// why it stands: its recommendations, and the potential violations and manual checks it cannot
// decide by itself. test_web_access.mjs fails on any violation, and on any finding of these
// kinds that is not here. A finding is its rule and its reason, wherever on the page it is.
export const REVIEWED = [
  {
    rule: 'element_attribute_deprecated', reason: 'fail_elem_attr',
    where: 'the page\'s Content-Security-Policy <meta http-equiv>',
    why: 'HTML defines http-equiv="content-security-policy" as a pragma of its own; the rule ' +
      'takes every http-equiv for the old refresh and cookie ones. The page carries its policy ' +
      'so that it is protected on any host, and the hosting guide asks a host that can to send ' +
      'the same as a header (which the policy test checks).',
  },
  {
    rule: 'style_color_misuse', reason: 'Potential_1', where: 'page.css',
    why: 'Colour is never the only sign: a pressed toggle shows it by its colours, and the ' +
      'state line beside it says the same in words ("Running", "in real time", "Back faces ' +
      'culled"); screen readers hear aria-pressed. In forced colours a pressed toggle has a ' +
      'thicker border too.',
  },
  {
    rule: 'style_highcontrast_visible', reason: 'Manual_1', where: 'page.css',
    why: 'Forced colours are tested (test_web_visitors): the page takes the theme\'s colours, ' +
      'the canvas keeps the scene\'s black, and a pressed toggle shows in the theme\'s highlight.',
  },
  {
    rule: 'application_content_accessible', reason: 'Potential_1',
    where: 'the two applications, #demo-place and #demo',
    why: 'What text they hold reaches a screen reader: the keys\' sentence is the demo\'s name, ' +
      'the state is announced from its copy in a status region, the message over the canvas ' +
      'becomes the demo\'s name or Run again\'s description, and every button is named. The ' +
      'screen-reader test hears each of them with Orca.',
  },
  {
    rule: 'canvas_content_described', reason: 'Manual_1', where: 'the canvas',
    why: 'The canvas draws the scene that the caption under the heading describes, and the ' +
      'demo around it is named by what its keys do; the state line says what it is doing.',
  },
  {
    rule: 'style_focus_visible', reason: 'potential_focus_not_visible', where: 'each button',
    why: 'Each button, the demo and the loading line show the focus with a 2 px outline of ' +
      'their own (#8cf on black); the Tab test checks that each does, in every engine.',
  },
  {
    rule: 'text_block_heading', reason: 'potential_heading', where: 'the loading line',
    why: '"Loading…" is no heading: it is the loading line, which held the focus as the page ' +
      'loaded and stays in the tree, out of sight, until the visitor first acts, for a screen ' +
      'reader that reaches the news of the load late (page.js says why).',
  },
  {
    rule: 'text_sensory_misuse', reason: 'potential_other', where: 'the console',
    why: 'The word is the program\'s own start-up report ("animation step size is doubled"), ' +
      'printed byte for byte as on the desktop: a step\'s size, not an instruction by shape or ' +
      'size.',
  },
];
